// tessaran-correlate: offline correlation of a field recording of both sensors.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/correlate.h"

namespace {

// Where the shipped english.csv may be: config/ beside the program (the program folder), the
// installed share/tessaran-k610/config, then the repository's program_folder/config for a
// program run from its build tree.
std::vector<std::filesystem::path> config_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    folders.push_back(exe.parent_path() / "config");
    folders.push_back(exe.parent_path().parent_path() / "share" / "tessaran-k610" / "config");
  }
#ifdef TESSARAN_SOURCE_PROGRAM_FOLDER
  folders.push_back(std::filesystem::path(TESSARAN_SOURCE_PROGRAM_FOLDER) / "config");
#endif
  return folders;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tessaran::CorrelateEnv env{config_folders()};
  env.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
  return tessaran::correlate_main(args, std::cout, std::cerr, env);
}
