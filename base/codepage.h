#pragma once
// Text files kept in "the system's code page" (.cor, .ini, material tables, comments) stay
// exchangeable with files written on Windows: they are read as UTF-8 when the bytes are valid
// UTF-8, else as Windows-1252. They are written in Windows-1252 whenever the text fits, and as
// UTF-8 (which the readers try first) when it holds a character Windows-1252 has not, so that
// no character of a place name or a position is lost.
#include <string>
#include <string_view>

namespace tessaran {

bool is_valid_utf8(std::string_view bytes);
// Bytes of a system-code-page file → UTF-8.
std::string decode_system_codepage(std::string_view bytes);
// UTF-8 → the bytes of a file: Windows-1252 when every character fits and those bytes cannot
// be taken for UTF-8 when read back ("Ã©" would read as "é"), else the UTF-8 unchanged. Bytes
// that are not UTF-8 are kept as they are.
std::string encode_system_codepage(std::string_view utf8);

}  // namespace tessaran
