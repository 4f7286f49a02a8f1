#pragma once
// tessaran-correlate as a function: the executable only passes its arguments and streams, so
// the whole command runs in tests without spawning a process.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "lang/Usprache.h"

namespace tessaran {

struct CorrelateEnv {
  // Folders that may hold the shipped english.csv, searched in order.
  std::vector<std::filesystem::path> config_folders;
  // Progress goes to err only when it is a terminal, and only after this many seconds.
  bool err_is_terminal = false;
  double progress_after_s = 1.0;
};

// Fills the level and position messages from the first english.csv found, or from built-in
// English texts. Returns where they came from, for --help.
std::string load_correlate_language(LanguageTable& lang,
                                    const std::vector<std::filesystem::path>& config_folders);

// Runs the command; returns the exit code: 0 done (or --help), 2 refused input with one line
// on err (with --batch: 2 when any file was refused, each refusal on out in its file's place).
int correlate_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CorrelateEnv& env);

}  // namespace tessaran
