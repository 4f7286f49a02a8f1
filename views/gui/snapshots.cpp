/*
 * Packs the core's arrays, settings and colours into the plain structs that the drawing routines
 * read. Settings and colours are copied, while stored curves and signals travel as spans into the
 * SignalData, which must therefore outlive the snapshot. The spectrum builder takes that state
 * non-const because it may rescale the magnitude arrays before pointing at them, so a call changes
 * what later readers of those arrays see.
 */
#include "views/gui/snapshots.h"

#include <algorithm>

#include "dsp/weighting.h"

namespace tessaran {

namespace {

// Largest of 0 and bins 0 … k_last of an array.
float peak_of(const std::vector<float>& v, int k_last) {
  float m = 0.0f;
  for (int i = 0; i <= k_last && i < static_cast<int>(v.size()); ++i) m = std::max(m, v[i]);
  return m;
}

// The spectrum view's own rescale: the peak becomes the picture height.
void rescale(std::vector<float>& v, int k_last, float m, int height) {
  // The caller must rule out m = 0. With m = 4 and height = 200, a value of 2 becomes 100.
  for (int i = 0; i <= k_last && i < static_cast<int>(v.size()); ++i) v[i] = height * v[i] / m;
}

}  // namespace

ScaleData scale_snapshot(const ColourTable& colours, int sample_rate) {
  return {colours.coherence_back, colours.coherence_front, sample_rate};
}

TimeSignalData time_signal_snapshot(const SignalData& s, bool sensor_a, const ColourTable& colours) {
  return {std::span<const TComplex>(s.block_buf), sensor_a, colours.time_back};
}

SpectrumData spectrum_snapshot(SignalData& s, const CorrelationState& c, const ColourTable& colours,
                               int view, int picture_height) {
  SpectrumData d;
  d.view = view;
  d.band_type = c.band_type;
  d.filter_li = c.filter_li;
  d.filter_re = c.filter_re;
  d.sample_rate = s.sample_rate;
  d.block_len = s.block_len;
  d.back = colours.coherence_back;
  d.front = colours.coherence_front;
  d.filter = colours.coherence_filter;
  // Last bin of the lower half: 8191 for a block of 16384.
  const int k_last = s.block_len / 2 - 1;
  if (view == spectrum_gamma2) {
    if (!coherence_known(s)) return d;
    d.owned.resize(static_cast<std::size_t>(k_last) + 1);
    for (int k = 0; k <= k_last; ++k) d.owned[k] = static_cast<float>(coherence(s, k));
    // first views the heap buffer of owned, which survives a move of d; in a copy, first would
    // still point into the source's buffer.
    d.first = d.owned;
    d.full_scale = 1.0f;
    return d;
  }
  const bool coherence_view = view == spectrum_coherence;
  // Both sensors share one peak, so their relative heights survive: peaks of 4 and 2 at height 200
  // become 200 and 100.
  const float m = coherence_view ? peak_of(s.cross_mag, k_last)
                                 : std::max(peak_of(s.mag_a, k_last), peak_of(s.mag_b, k_last));
  // An all-zero spectrum leaves here with empty spans and full_scale 0, before m is used as a
  // divisor.
  if (m <= 0.0f) return d;
  d.full_scale = m;
  if (picture_height > 0) {
    if (coherence_view) {
      rescale(s.cross_mag, k_last, m, picture_height);
    } else {
      rescale(s.mag_a, k_last, m, picture_height);
      rescale(s.mag_b, k_last, m, picture_height);
    }
    d.full_scale = static_cast<float>(picture_height);
  }
  d.first = coherence_view ? std::span<const float>(s.cross_mag) : std::span<const float>(s.mag_a);
  if (!coherence_view) d.second = s.mag_b;
  return d;
}

CorrelationData correlation_snapshot(const SignalData& s, const CorrelationState& c,
                                     const ColourTable& colours, const IndexWindow& view) {
  CorrelationData d;
  d.corr = s.corr_norm;
  d.view = view;
  d.block_len = s.block_len;
  d.exclude_on = c.exclude_on;
  d.exclude_lo = c.exclude_lo;
  d.exclude_hi = c.exclude_hi;
  d.cursor_index = c.cursor_index;
  d.back = colours.correlation_back;
  d.front = colours.correlation_front;
  d.filter = colours.correlation_filter;
  return d;
}

HistoryData history_snapshot(const SignalData& s, int history_rows, const ColourTable& colours) {
  HistoryData d;
  d.rows = s.corr_history;
  d.history_rows = history_rows;
  d.block_len = s.block_len;
  d.correlation_back = colours.correlation_back;
  return d;
}

}  // namespace tessaran
