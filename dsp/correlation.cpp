#include "dsp/correlation.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "dsp/FFTs.h"
#include "dsp/quality.h"
#include "dsp/spectra.h"
#include "dsp/weighting.h"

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

void normalisieren(const TComplex* input, int n, float* output, const SignalData& s,
                   CorrelationState& c, Statistics& st) {
  const auto excluded = [&](int i) {
    return c.exclude_on && c.exclude_lo <= i && i <= c.exclude_hi;
  };
  float max = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Strictly greater: of equal maxima the lowest index wins.
    if (!excluded(i) && std::fabs(input[i].re) > max) {
      c.peak_index = i;
      max = std::fabs(input[i].re);
    }
  }
  // Every normalisation feeds the statistics, also one without a maximum (previous peak).
  update_statistics(st, index_delay(c.peak_index, s.centre_index, s.sample_rate));
  if (!(max > 0.0f)) return;
  if (c.multi_slot == 1) c.multi_peak1 = c.peak_index;
  if (c.multi_slot == 2) c.multi_peak2 = c.peak_index;
  c.cursor_index = c.peak_index;
  const double scale = 16384.0 / max;
  for (int i = 0; i < n; ++i) {
    output[i] = excluded(i) ? 0.0f : static_cast<float>(scale * input[i].re);
  }
  if (st.analysis_count >= 1 && st.analysis_count <= kAnalysisBands) {
    st.analysis_table[st.analysis_count - 1].score = get_q(output, n) * (max / 100.0f);
  }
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
  korrelation_sortieren(s);
  korrelation_quadrieren(s);
  normalisieren(s.fft_buf.data(), s.block_len, s.corr_norm.data(), s, c, st);
}

void correlation_core(SignalData& s, CorrelationState& c, Statistics& st, Display& display) {
  if (!s.data_valid) return;
  s.no_result = false;
  display.update_main_buttons();
  kreuz_betrag(s);
  if (c.multi_slot >= 0 && c.multi_slot <= 2) display.draw_spectrum(c.multi_slot);
  correlate_band(s, c, st);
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
