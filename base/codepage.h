#pragma once
// Text files kept in "the system's code page" (.cor, .ini, material tables, template) stay
// exchangeable with files written on Windows: they are read as UTF-8 when the bytes are valid
// UTF-8, else as Windows-1252, and written in Windows-1252.
#include <string>
#include <string_view>

namespace tessaran {

bool is_valid_utf8(std::string_view bytes);
// Bytes of a system-code-page file → UTF-8.
std::string decode_system_codepage(std::string_view bytes);
// UTF-8 → Windows-1252; characters it cannot hold become '?'.
std::string encode_system_codepage(std::string_view utf8);

}  // namespace tessaran
