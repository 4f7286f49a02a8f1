/*
 * Fills a ColourTable from colortable.ini and does the colour and pixel arithmetic the views paint
 * with. Loading runs from load_colortable_ini through a ProfileFile to read_colortable, which
 * converts key by key straight into the caller's table. The other functions share no state and
 * draw nothing: they return colour words or coordinates.
 */
#include "views/colour_table.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>

#include "base/profile.h"
#include "base/str_to_int.h"

namespace tessaran {

namespace fs = std::filesystem;

ColourWord ColourTable::material_colour(int index) const {
  if (index < 1 || index > kMaterialColours) return mat_center;
  return mat_color[static_cast<std::size_t>(index)];
}

fs::path colortable_file(const fs::path& config_folder) { return config_folder / "colortable.ini"; }

void load_colortable_ini(ColourTable& t, const fs::path& config_folder) {
  const fs::path path = colortable_file(config_folder);
  // With the error_code overload a failed existence check returns false instead of throwing, so it
  // ends like a missing file.
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  read_colortable(t, ProfileFile(path));
}

void read_colortable(ColourTable& t, const ProfileFile& ini) {
  // The fallback text goes through StrToInt just like a value from the file, so defaults use the
  // same "$" notation.
  const auto word = [&](std::string_view key, std::string_view fallback = "") {
    return static_cast<ColourWord>(StrToInt(ini.read_string("color", key, fallback)));
  };
  t.number = StrToInt(ini.read_string("color", "number", ""));
  t.time_back = word("time_back");
  t.coherence_back = word("coherence_back");
  t.coherence_front = word("coherence_front");
  t.coherence_filter = word("coherence_filter");
  t.correlation_back = word("correlation_back");
  t.correlation_front = word("correlation_front");
  t.correlation_filter = word("correlation_filter");
  t.panels_back = word("panels_back");
  t.flange = word("flange");
  t.flange_center = word("flange_center");
  t.text = word("text", "$FFFFFF");
  t.mat_center = word("mat_center");
  for (int i = 1; i <= kMaterialColours; ++i)
    t.mat_color[static_cast<std::size_t>(i)] = word("mat_color[" + std::to_string(i) + "]");
  t.standard_font = word("standard_font", "$800000");
}

ColourWord get_color2(std::int32_t max, std::int32_t value) {
  // The quotient in extended precision as the original arithmetic has it, so that boundary
  // values such as 100/255 of max truncate the same way.
  long double q = max > 0 ? static_cast<long double>(value) / max * 255.0L : 0.0L;
  q = std::clamp(q, -1.0e12L, 1.0e12L);  // value far beyond max: keep the cast defined
  // For value 500 of max 1000, q is 127.5 and a is 127, so green is 27 * 164 / 100 = 44 and the
  // result is (255, 44, 30).
  const auto a = static_cast<std::int64_t>(q);
  // Exact integer forms of trunc(a × 2.55), trunc(255 − a × 2.55) and trunc((a − 100) × 1.64);
  // integer division truncates toward zero like trunc. A channel is the low byte.
  if (a > 100) return rgb(255, static_cast<int>(((a - 100) * 164 / 100) & 0xFF), 30);
  return rgb(static_cast<int>((a * 255 / 100) & 0xFF), 30,
             static_cast<int>(((25500 - a * 255) / 100) & 0xFF));
}

ColourWord brightness(ColourWord colour, int amount) {
  // Clamping has to come before rgb(), which keeps only the low byte: 250 + 20 would otherwise
  // wrap to 14.
  const auto channel = [amount](int c) { return std::clamp(c + amount, 0, 255); };
  return rgb(channel(red_of(colour)), channel(green_of(colour)), channel(blue_of(colour)));
}

CoherenceScale coherence_scale(int w, int h, int sample_rate) {
  CoherenceScale s;
  s.lines.push_back({3, h - 3, w - 1, h - 3});
  s.lines.push_back({4, h - 3, w - 4, h - 3});
  for (int i = 0; i <= 5; ++i) {
    // The width stands for half the sample rate, so i / 5 of it pairs with i / 10 of the rate: at
    // w = 1004 and 6000 Hz, tick 1 is at column 202 and reads 600.
    const int x = static_cast<int>(std::trunc(i * (w - 4) / 5.0 + 2));
    s.lines.push_back({x, h - 3, x, h - 8});
    if (i < 5)
      s.labels.push_back({x, h - 20, std::to_string(static_cast<long long>(
                                         std::trunc(i * static_cast<double>(sample_rate) / 10)))});
  }
  return s;
}

}  // namespace tessaran
