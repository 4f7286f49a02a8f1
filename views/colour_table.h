#pragma once
// The colours of the measurement displays, read from "colortable.ini" in config_folder, and the
// value-to-colour map of the correlation history pictures.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/profile.h"

namespace tessaran {

// 24-bit RGB in the Windows layout: bits 0-7 red, 8-15 green, 16-23 blue ("$800000" is dark
// blue). Files write it in decimal or in "$" hexadecimal, blue byte first.
using ColourWord = std::uint32_t;

constexpr ColourWord rgb(int red, int green, int blue) {
  return static_cast<ColourWord>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr int red_of(ColourWord c) { return static_cast<int>(c & 0xFF); }
constexpr int green_of(ColourWord c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blue_of(ColourWord c) { return static_cast<int>((c >> 16) & 0xFF); }

inline constexpr int kMaterialColours = 20;

// Fields are the keys of section [color], in file order. Everything is black (0) until the
// first successful load.
struct ColourTable {
  std::int32_t number = 0;  // read and kept; nothing uses it
  ColourWord time_back = 0;
  ColourWord coherence_back = 0;
  ColourWord coherence_front = 0;
  ColourWord coherence_filter = 0;
  ColourWord correlation_back = 0;
  ColourWord correlation_front = 0;
  ColourWord correlation_filter = 0;
  ColourWord panels_back = 0;
  ColourWord flange = 0;         // read and kept; nothing uses it
  ColourWord flange_center = 0;  // read and kept; nothing uses it
  ColourWord text = 0;           // status text
  ColourWord mat_center = 0;     // material colour 0: unknown material, hand-entered velocity
  std::array<ColourWord, kMaterialColours + 1> mat_color{};  // keys mat_color[1] … [20]; [0] unused
  ColourWord standard_font = 0;  // thumbnail labels of the correlation history

  // Entry of the material colour list for get_mat_index's result: 1 … 20 from mat_color,
  // anything else mat_center.
  ColourWord material_colour(int index) const;
};

std::filesystem::path colortable_file(const std::filesystem::path& config_folder);

// Reads config_folder/colortable.ini. A missing file leaves the table as it is. Each value is
// stored as soon as it converts; a value that is not an integer (missing or empty counts, except
// for "text" and "standard_font", which default to white and dark blue) throws EConvertError
// and leaves the later fields as they were.
void load_colortable_ini(ColourTable& table, const std::filesystem::path& config_folder);
// The reading step on a profile in memory (throws as load_colortable_ini).
void read_colortable(ColourTable& table, const ProfileFile& ini);

// Colour of the history pictures for value out of max (max > 0): blue (0, 30, 255) at 0,
// through red (255, 30, 0) at 100/255 of max, to yellow (255, 254, 30) at max. A max of 0 or
// below gives the colour of value 0.
ColourWord get_color2(std::int32_t max, std::int32_t value);

// The colour with amount added to each channel, each clamped to 0 … 255.
ColourWord brightness(ColourWord colour, int amount);

// The frequency scale strip under the spectrum picture, as lines and labels on a W × H picture
// in pixels (fill with coherence_back, draw in coherence_front, 8-point font).
struct ScaleLine {
  int x1, y1, x2, y2;
};
struct ScaleLabel {
  int x, y;  // top-left corner
  std::string text;
};
struct CoherenceScale {
  std::vector<ScaleLine> lines;  // base line twice, then six ticks
  std::vector<ScaleLabel> labels;  // 0 … 4/10 of fs; the tick at fs/2 has none
};
CoherenceScale coherence_scale(int width, int height, int sample_rate);

}  // namespace tessaran
