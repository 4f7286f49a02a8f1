#pragma once
// Small file helpers shared by the tests that work on real files in temporary folders.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaran::testing {

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tessaran::testing
