/*
 * Converts between picture columns, frequencies and rectangles without keeping any state. A drag's
 * band goes through x_to_freq, while the delay label and the leak marker take their column from
 * get_abs_pos with the current index window, so both follow the zoom.
 */
#include "views/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "dsp/correlation.h"
#include "pipe/units.h"

namespace tessaran {

namespace {
int trunc_int(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

int freq_to_x(int f, int w, int sample_rate) {
  // Multiplying in double keeps large products from overflowing int: f = 1500, w = 800 at 6000
  // samples/s give column 400.
  return trunc_int(static_cast<double>(w) * 2.0 * f / sample_rate);
}

int x_to_freq(int x, int w, int sample_rate) {
  if (w <= 0) return 0;
  return trunc_int(static_cast<double>(x) / w * sample_rate / 2.0);
}

Band band_from_drag(int press_x, int release_x, int w, int sample_rate) {
  Band b;
  b.li = x_to_freq(press_x, w, sample_rate);
  b.re = x_to_freq(std::max(release_x, 1), w, sample_rate);
  // A drag from column 400 back to 200 with w = 800 at 6000 samples/s gives 1500 and 750, swapped
  // to 750 … 1500.
  if (b.re < b.li) std::swap(b.li, b.re);
  if (b.re == b.li) b.re = b.li + 5;
  return b;
}

std::string delay_caption(int index, int centre_index, int sample_rate, int m_unit) {
  return decimal_correct(index_delay(index, centre_index, sample_rate), m_unit) + "ms";
}

int delay_label_left(int index, int w, int block_len, const IndexWindow& view, int label_width,
                     int target_left) {
  // The label sits beside the line it names, also when the window is zoomed.
  const int x = get_abs_pos(index, w, block_len, view);
  return x < w / 2 ? x + target_left : x + target_left - label_width;
}

int marker_icon(float quality) {
  if (quality < 10.0f) return 2;
  if (quality < 60.0f) return 1;
  return 0;
}

MarkerPlace marker_place(int peak_index, float quality, int w, int block_len,
                         const IndexWindow& view) {
  MarkerPlace m;
  m.icon = marker_icon(quality);
  m.left = get_abs_pos(peak_index, w, block_len, view) - kMarkerHalfWidth;
  if (m.left < 1) {
    m.left = 0;
    m.arrow_left = true;
  }
  // The test is on the marker's left edge: with w = 800, a peak at column 820 gives 811, which is
  // pinned to 784.
  if (m.left > w) {
    m.left = w - kMarkerRightInset;
    m.arrow_right = true;
  }
  return m;
}

ThumbnailGrid thumbnail_grid(int pw, int ph) {
  ThumbnailGrid g;
  // Leaves six 20 px gaps across and three down: a 1120 × 460 panel gives 200 × 200 thumbnails
  // with rows at 20 and 240. The 13 px label fits in the gap below.
  const int tw = (pw - 120) / 5;
  const int th = (ph - 60) / 2;
  for (int k = 0; k < kThumbnails; ++k) {
    const int row = k / 5;
    const int col = k % 5;
    const int left = 20 + col * (tw + 20);
    const int top = row == 0 ? 20 : th + 40;
    g.thumbs[k] = {left, top, tw, th};
    g.labels[k] = {left, top + th, tw, kThumbLabelHeight};
  }
  return g;
}

PlainRect best_band_bar(const ThumbnailGrid& grid, int k) {
  const PlainRect& t = grid.thumbs[std::clamp(k, 1, kThumbnails) - 1];
  return {t.left, t.top, t.width, kBestBarHeight};
}

Band thumbnail_band(int k, const std::array<int, 5>& e) {
  // Index pairs into e: k = 6 takes {1, 3}, the band e[1] … e[3].
  static constexpr std::array<std::pair<int, int>, 9> kPairs{
      {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}};
  if (k < 1 || k > 9) return {e[0], e[4]};
  const auto [lo, hi] = kPairs[k - 1];
  return {e[lo], e[hi]};
}

}  // namespace tessaran
