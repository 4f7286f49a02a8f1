#pragma once
// Delphi's StrToInt, which the material table and the colour table rely on: optional blanks and
// sign, then decimal digits or "$" / "0x" hexadecimal. Hexadecimal texts name a 32-bit pattern
// ("$FFFFFFFF" is -1), decimal ones a signed 32-bit value.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaran {

std::optional<std::int32_t> try_str_to_int(std::string_view text);
// Throws EConvertError "'<text>' is not a valid integer value" for any other text.
std::int32_t StrToInt(std::string_view text);

}  // namespace tessaran
