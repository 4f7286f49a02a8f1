// Filter analysis: the correlation over ten trial bands, and the band from the sound velocity.
#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "pipe/units.h"

namespace tessaran {

namespace {

// "%.1f" with the program's decimal comma.
std::string one_decimal(double value) {
  std::array<char, 64> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1);
  std::string text(buf.data(), res.ptr);
  for (char& ch : text) {
    if (ch == '.') ch = ',';
  }
  return text;
}

// Bands 1 … 9 as pairs of indices into band_edges; band 10 comes from the sound velocity.
constexpr std::array<std::pair<int, int>, 9> kBands{
    {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}};

void set_analysis_band(int k, CorrelationState& c, const Statistics& st, const VafInput& in,
                       Display& display) {
  if (k == kAnalysisBands) {
    vaf(c, in, display);
    return;
  }
  c.filter_li = st.band_edges[kBands[k - 1].first];
  c.filter_re = st.band_edges[kBands[k - 1].second];
}

}  // namespace

void vaf(CorrelationState& c, const VafInput& in, Display& display) {
  if (in.m_unit == 1) {
    c.filter_li = static_cast<int>(feet2meter(in.velocity) / 8.0);
    c.filter_re = static_cast<int>(feet2meter(in.velocity));
  } else {
    c.filter_li = in.velocity / 10;
    c.filter_re = in.velocity;
  }
  if (c.filter_li < 0 || c.filter_li > 2999) c.filter_li = 1;
  if (c.filter_re < 2 || c.filter_re > 3000) c.filter_re = 3000;
  if (c.hydro) {
    c.filter_re = 250;
    c.filter_li = 1;
  }
  show_band(c, display);
}

int analysis_corr(SignalData& s, CorrelationState& c, Statistics& st, const VafInput& in,
                  Display& display) {
  display.begin_analysis();
  const int fs = s.sample_rate;
  st.band_edges = {1, fs / 64, fs / 32, fs / 8, fs / 2};
  for (int k = 1; k <= kAnalysisBands; ++k) {
    st.analysis_count = k;  // lets the normalisation store the band's score
    set_analysis_band(k, c, st, in, display);
    AnalysisEntry& e = st.analysis_table[k - 1];
    // A band without any correlation maximum stores no score; without this its score would be
    // the one of the previous analysis and could mark a band that found nothing.
    e.score = 0.0f;
    display.draw_spectrum(0);
    correlate_band(s, c, st);
    display.draw_thumbnail(k);
    e.delay = (1000.0 / s.sample_rate) * (c.peak_index - s.centre_index);
    display.show_thumbnail_label(k, std::to_string(c.filter_li) + " - " +
                                        std::to_string(c.filter_re) + "Hz, " +
                                        one_decimal(e.delay) + "ms");
  }
  // Highest score above 0; of equal scores the lowest band.
  int best = 0;
  float best_score = 0.0f;
  for (int k = 1; k <= kAnalysisBands; ++k) {
    if (st.analysis_table[k - 1].score > best_score) {
      best = k;
      best_score = st.analysis_table[k - 1].score;
    }
  }
  if (best > 0) display.mark_best_band(best);
  st.analysis_count = 0;
  display.end_analysis();
  return best;
}

}  // namespace tessaran
