#pragma once
// Shared by the round-trip fuzz targets.
#include <string>

namespace tessaran::fuzzing {

// What a written value or header text reads back as: it stays on its line (line breaks inside
// it are written as blanks), and the profile reader trims blanks around it.
inline std::string as_read_back(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t lead = 0;
  while (lead < s.size() && blank(s[lead])) ++lead;
  return s.substr(lead);
}

}  // namespace tessaran::fuzzing
