#include "dsp/correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <string>

#include "dsp/FFTs.h"
#include "dsp/quality.h"
#include "dsp/spectra.h"
#include "dsp/weighting.h"

// Square roots, divisions and conversions over every bin or lag: with AVX2 (without FMA, so
// no product is fused into a sum and every value stays that of the plain arithmetic) twice as
// many go through at once.
// Not under ThreadSanitizer: the loader resolves target_clones (ifuncs) before its runtime is up,
// and such a program crashes before main; the AVX2 build gives the same values anyway.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TESSARAN_LAG_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSARAN_LAG_CLONES
#endif

namespace tessaran {

int band_bin(int f, int block_len, int sample_rate) {
  const int centre = block_len / 2;
  // Extended precision and truncation toward zero, as the band limits were always converted.
  const long double bin =
      static_cast<long double>(block_len / 2) * f * 2 / static_cast<long double>(sample_rate);
  // The limits only matter for band values from a damaged correlation file (or a rate of 0).
  if (!(bin > 0)) return 0;
  if (bin >= centre) return centre;
  return static_cast<int>(bin);
}

float index_delay(int index, int centre_index, int sample_rate) {
  return static_cast<float>((1000.0 / sample_rate) * (index - centre_index));
}

void spektrum_filtern(SignalData& s, const CorrelationState& c) {
  s.cross_filt = s.cross_avg;
  band_filter_in_place(s, c);
}

void band_filter_in_place(SignalData& s, const CorrelationState& c) {
  const int n = s.block_len;
  const int centre = s.centre_index;
  std::vector<TComplex>& f = s.cross_filt;
  const int lo = band_bin(c.filter_li, n, s.sample_rate);
  const int hi = band_bin(c.filter_re, n, s.sample_rate);
  // The mirror of bin i is taken as n − 1 − i (not n − i), as the recorded correlations were.
  const auto clear = [&](int i) {
    f[i] = TComplex{0.0f, 0.0f};
    f[n - 1 - i] = TComplex{0.0f, 0.0f};
  };
  if (c.band_type == band_notch) {
    for (int i = lo; i <= hi; ++i) clear(i);
    return;
  }
  for (int i = 0; i <= lo; ++i) clear(i);
  for (int i = hi; i < centre; ++i) clear(i);
}

void korrelation_sortieren(SignalData& s) {
  const int h = s.block_len / 2;
  for (int i = 0; i < h; ++i) std::swap(s.fft_buf[i].re, s.fft_buf[h + i].re);
}

void korrelation_quadrieren(SignalData& s) {
  for (int i = 0; i < s.block_len; ++i) {
    const float x = s.fft_buf[i].re / 1000.0f;
    s.fft_buf[i].re = x * x;
  }
}

namespace {

// Largest |input[i].re| of first … last−1 that is above `above`, and the lowest index where it
// lies; index −1 when none is. The maximum first, over vectors, then its first place: the peak
// the element by element search finds (a NaN is never above anything).
struct Peak {
  float value;
  int index;
};

TESSARAN_LAG_CLONES
Peak segment_peak(const TComplex* input, int first, int last, float above) {
  constexpr int kLanes = 8;
  float lane_max[kLanes];
  for (float& m : lane_max) m = above;
  int i = first;
  for (; i + kLanes <= last; i += kLanes) {
    for (int l = 0; l < kLanes; ++l) {
      const float v = std::fabs(input[i + l].re);
      lane_max[l] = v > lane_max[l] ? v : lane_max[l];
    }
  }
  float max = above;
  for (const float m : lane_max) max = m > max ? m : max;
  for (; i < last; ++i) {
    const float v = std::fabs(input[i].re);
    max = v > max ? v : max;
  }
  if (!(max > above)) return Peak{above, -1};
  for (i = first; std::fabs(input[i].re) != max; ++i) {
  }
  return Peak{max, i};
}

typedef float v8sf __attribute__((vector_size(32)));  // four complexes, re im re im …
typedef int v8si __attribute__((vector_size(32)));

inline __attribute__((always_inline)) v8sf load8(const TComplex* p) {
  v8sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline __attribute__((always_inline)) void store8(TComplex* p, v8sf v) { std::memcpy(p, &v, sizeof v); }

// The largest squared value above 0 and the lowest lag that holds it, per lane of eight lags
// that a pass visits in rising order. Strictly greater: a later equal value keeps the first.
struct LanePeaks {
  v8sf value{};
  v8si index = v8si{} - 1;
  // Inlined into the AVX2 build of its caller: called apart, its vector arguments would
  // cross from the AVX2 build to the baseline one, which expects them elsewhere.
  inline __attribute__((always_inline)) void take(v8sf v, int first) {
    const v8si greater = v > value;
    const v8si at = v8si{0, 1, 2, 3, 4, 5, 6, 7} + first;
    value = greater ? v : value;  // a NaN never replaces the maximum
    index = greater ? at : index;
  }
};

// korrelation_sortieren and korrelation_quadrieren in one pass; returns the largest value
// above 0 (0 when none is) and the lowest lag that holds it (−1 then), which the peak search
// of normalisieren would find.
TESSARAN_LAG_CLONES
Peak exchange_and_square(SignalData& s) {
  const int h = s.block_len / 2;
  TComplex* lo = s.fft_buf.data();
  TComplex* hi = lo + h;
  // Eight lags of each half at a time: their real parts gathered from two vectors of four
  // complexes, divided and squared, and put back beside the imaginary parts. Each half keeps
  // its own peaks, so that every lane sees its lags in rising order.
  LanePeaks first_half, second_half;
  int i = 0;
  for (; i + 8 <= h; i += 8) {
    const v8sf l0 = load8(lo + i), l1 = load8(lo + i + 4);
    const v8sf h0 = load8(hi + i), h1 = load8(hi + i + 4);
    const v8sf a = __builtin_shufflevector(h0, h1, 0, 2, 4, 6, 8, 10, 12, 14) / 1000.0f;
    const v8sf b = __builtin_shufflevector(l0, l1, 0, 2, 4, 6, 8, 10, 12, 14) / 1000.0f;
    const v8sf a2 = a * a;
    const v8sf b2 = b * b;
    store8(lo + i, __builtin_shufflevector(a2, l0, 0, 9, 1, 11, 2, 13, 3, 15));
    store8(lo + i + 4, __builtin_shufflevector(a2, l1, 4, 9, 5, 11, 6, 13, 7, 15));
    store8(hi + i, __builtin_shufflevector(b2, h0, 0, 9, 1, 11, 2, 13, 3, 15));
    store8(hi + i + 4, __builtin_shufflevector(b2, h1, 4, 9, 5, 11, 6, 13, 7, 15));
    first_half.take(a2, i);
    second_half.take(b2, h + i);
  }
  Peak peak{0.0f, -1};
  const auto consider = [&peak](float v, int at) {
    if (v > peak.value || (v == peak.value && at < peak.index && peak.index >= 0)) peak = Peak{v, at};
  };
  for (const LanePeaks* lanes : {&first_half, &second_half}) {
    for (int l = 0; l < 8; ++l) {
      if (lanes->index[l] >= 0) consider(lanes->value[l], lanes->index[l]);
    }
  }
  const auto square = [&](int at) {
    const float x = s.fft_buf[at].re / 1000.0f;
    s.fft_buf[at].re = x * x;
    consider(s.fft_buf[at].re, at);
  };
  for (; i < h; ++i) {
    std::swap(lo[i].re, hi[i].re);
    square(i);
    square(h + i);
  }
  if (s.block_len % 2 != 0) square(2 * h);  // an odd length's last value stays
  return peak;
}

// output[i] = scale · input[i].re for first … last−1, in double as the curve was always scaled.
TESSARAN_LAG_CLONES
void scale_segment(const TComplex* input, int first, int last, double scale, float* output) {
  for (int i = first; i < last; ++i) output[i] = static_cast<float>(scale * input[i].re);
}

// normalisieren; whole, when given, is the largest |input[i].re| above 0 of all i and the
// lowest i that holds it (0 and −1 when there is none), known from the pass that made the values.
void normalise(const TComplex* input, int n, float* output, const SignalData& s, CorrelationState& c,
               Statistics& st, std::optional<Peak> whole) {
  // The indices searched: all but exclude_lo … exclude_hi when the exclusion is on.
  int skip_lo = n, skip_hi = n - 1;
  if (c.exclude_on && c.exclude_lo <= c.exclude_hi) {
    skip_lo = std::clamp(c.exclude_lo, 0, n);
    skip_hi = std::clamp(c.exclude_hi, -1, n - 1);
  }
  // Strictly greater: of equal maxima the lowest index wins.
  float max = 0.0f;
  if (whole && skip_lo == n) {
    if (whole->value > 0.0f) {
      max = whole->value;
      c.peak_index = whole->index;
    }
  } else {
    for (const auto& [first, last] : {std::pair{0, skip_lo}, std::pair{skip_hi + 1, n}}) {
      const Peak p = segment_peak(input, first, last, max);
      if (p.index >= 0) {
        c.peak_index = p.index;
        max = p.value;
      }
    }
  }
  // Every normalisation feeds the statistics, also one without a maximum (previous peak).
  update_statistics(st, index_delay(c.peak_index, s.centre_index, s.sample_rate));
  if (!(max > 0.0f)) return;
  if (c.multi_slot == 1) c.multi_peak1 = c.peak_index;
  if (c.multi_slot == 2) c.multi_peak2 = c.peak_index;
  c.cursor_index = c.peak_index;
  const double scale = 16384.0 / max;
  scale_segment(input, 0, skip_lo, scale, output);
  for (int i = skip_lo; i <= skip_hi; ++i) output[i] = 0.0f;
  scale_segment(input, skip_hi + 1, n, scale, output);
  if (st.analysis_count >= 1 && st.analysis_count <= kAnalysisBands) {
    st.analysis_table[st.analysis_count - 1].score = get_q(output, n) * (max / 100.0f);
  }
}

}  // namespace

void normalisieren(const TComplex* input, int n, float* output, const SignalData& s,
                   CorrelationState& c, Statistics& st) {
  normalise(input, n, output, s, c, st, std::nullopt);
}

void correlate_band(SignalData& s, CorrelationState& c, Statistics& st) {
  if (c.weighting == weighting_plain && c.hum_notch == 0) {
    spektrum_filtern(s, c);  // the program's own correlation, untouched
  } else {
    // Weighting and hum notch first, the band filter on top.
    weight_cross_spectrum(s, c.weighting, c.hum_notch);
    remove_hum(s, c.hum_notch);
    band_filter_in_place(s, c);
  }
  correlate_filtered(s, c, st);
}

void correlate_filtered(SignalData& s, CorrelationState& c, Statistics& st) {
  // The forward transform of conj(A)·B gives the correlation with the lag reversed; the half
  // exchange and the delay sign convention account for that.
  FFT(s.cross_filt.data(), s.fft_buf.data(), s.block_len);
  const Peak peak = exchange_and_square(s);
  normalise(s.fft_buf.data(), s.block_len, s.corr_norm.data(), s, c, st, peak);
}

void correlation_core(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  if (!s.data_valid) return;
  s.no_result = false;
  display.update_main_buttons();
  const bool plain = c.weighting == weighting_plain && c.hum_notch == 0;
  if (plain) {
    // kreuz_betrag and the copy of spektrum_filtern in one pass over cross_avg.
    magnitudes_and_copy(s.cross_avg.data(), s.cross_mag.data(), s.cross_filt.data(), s.block_len);
  } else {
    kreuz_betrag(s);
  }
  if (c.multi_slot >= 0 && c.multi_slot <= 2) display.draw_spectrum(c.multi_slot);
  if (plain) {
    band_filter_in_place(s, c);
    correlate_filtered(s, c, st);
  } else {
    correlate_band(s, c, st);
  }
  if (s.mode_3d) {
    if (c.history_view == 0) {
      display.draw_history_3d();
    } else {
      display.draw_history_2d();
    }
  } else if (c.multi_slot >= 0 && c.multi_slot <= 2) {
    display.draw_correlation(c.multi_slot);
  }
}

void correlation_core_small(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  s.status_message.clear();
  display.draw_spectrum(0);
  correlate_band(s, c, st);
  display.draw_correlation(0);
  if (!s.status_message.empty()) {
    display.show_status_message(s.status_message);
  } else {
    display.restore_status_bar();
  }
}

void show_band(const CorrelationState& c, Display& display) {
  display.show_band_labels(std::to_string(c.filter_li) + "Hz", std::to_string(c.filter_re) + "Hz");
}

void RadioGroup1Click(CorrelationState& c, int item, Display& display) {
  if (item >= 0 && item <= 3) c.spectrum_view = item;
  display.draw_spectrum(0);
}

void RadioGroup2Click(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  correlation_core_small(s, c, st, display);
}

void CB_hydroClick(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  if (!c.hydro) return;  // unchecking keeps the band
  c.filter_li = 1;
  c.filter_re = 250;
  show_band(c, display);
  if (!s.no_result) correlation_core_small(s, c, st, display);
}

void wide_band(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  c.filter_li = 1;
  c.filter_re = s.sample_rate / 2;
  show_band(c, display);
  c.hydro = false;
  display.set_hydro_checked(false);
  if (!s.no_result) correlation_core_small(s, c, st, display);
}

}  // namespace tessaran
