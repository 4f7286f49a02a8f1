#pragma once
// Pixel arithmetic of the measurement pictures, free of any toolkit: frequency ↔ column of the
// spectrum picture, the band a drag selects, where the delay label and the leak marker go, and
// the thumbnail grid of the filter analysis. Widths are picture widths in pixels; all
// conversions truncate toward zero.
#include <array>
#include <string>
#include <utility>

#include "pipe/leak_position.h"

namespace tessaran {

// Column of frequency f (Hz) on a spectrum picture w wide spanning 0 … fs/2.
int freq_to_x(int f, int w, int sample_rate);
// Frequency (Hz) of column x; columns outside the picture give frequencies outside 0 … fs/2.
int x_to_freq(int x, int w, int sample_rate);

struct Band {
  int li = 1;  // Hz
  int re = 3000;
};

// Band of a drag on the spectrum picture from press_x to release_x: the release counts as at
// least column 1 (no upper clamp, so a release right of the picture gives an edge above fs/2),
// the edges are ordered, and equal edges become a 5 Hz band.
Band band_from_drag(int press_x, int release_x, int w, int sample_rate);

// Delay of a correlation index in ms as the labels show it: one decimal in the unit system's
// separator followed by "ms" ("10,0ms"; "-10.0ms" imperial).
std::string delay_caption(int index, int centre_index, int sample_rate, int m_unit);

// Left edge of L_delay for the line of `index` at column x(index) in a picture w wide placed at
// target_left: right of the line in the left half of the picture, left of it (by the label's
// width) in the right half.
int delay_label_left(int index, int w, int block_len, const IndexWindow& view, int label_width,
                     int target_left);

// Icon of the leak marker: 0 good (quality ≥ 60), 1 medium (10 … < 60), 2 poor (< 10).
int marker_icon(float quality);

struct MarkerPlace {
  int icon = 0;
  int left = 0;  // x of the marker over the pipe strip (same columns as the picture)
  bool arrow_left = false;   // the peak lies left of the window
  bool arrow_right = false;  // … right of it
};
inline constexpr int kMarkerHalfWidth = 9;   // the marker's tip is 9 px right of its left edge
inline constexpr int kMarkerRightInset = 16; // left edge of a marker pinned to the right edge
MarkerPlace marker_place(int peak_index, float quality, int w, int block_len,
                         const IndexWindow& view);

// Thumbnail grid on Panel13 (two rows of five) for a panel pw × ph.
struct PlainRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PlainRect&) const = default;
};
inline constexpr int kThumbnails = 10;
inline constexpr int kThumbLabelHeight = 13;
inline constexpr int kBestBarHeight = 10;
struct ThumbnailGrid {
  std::array<PlainRect, kThumbnails> thumbs;  // klein1 … klein10
  std::array<PlainRect, kThumbnails> labels;  // f1_m … f10_m, directly under each thumbnail
};
ThumbnailGrid thumbnail_grid(int pw, int ph);
// The best-band bar SH_no1 on the top edge of thumbnail k (1 … 10).
PlainRect best_band_bar(const ThumbnailGrid& grid, int k);

// Band of thumbnail k = 1 … 9 from the analysis edges e0 … e4 (thumbnail 10 is the velocity
// band, computed from the pipe). k outside 1 … 9 gives the full edges e0 … e4.
Band thumbnail_band(int k, const std::array<int, 5>& band_edges);

}  // namespace tessaran
