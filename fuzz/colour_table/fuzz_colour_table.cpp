// The colour table comes from users' folders: any bytes must load or be refused with the
// conversion error, and the colour maps must take whatever was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "base/profile.h"
#include "views/colour_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ColourTable table;
  try {
    read_colortable(table, ProfileFile::from_text(bytes));
  } catch (const EConvertError&) {
  }
  for (int i = -1; i <= kMaterialColours + 1; ++i) (void)brightness(table.material_colour(i), 40);
  (void)get_color2(table.number, static_cast<std::int32_t>(table.text));
  (void)get_color2(static_cast<std::int32_t>(table.standard_font), table.number);
  return 0;
}
