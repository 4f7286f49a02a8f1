#pragma once
// Shared by the round-trip fuzz targets.
#include <string>

namespace tessaran::fuzzing {

// What a written value or header text reads back as: it stays on its line, so line breaks
// inside it are written as blanks.
inline std::string on_one_line(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace tessaran::fuzzing
