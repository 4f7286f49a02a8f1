#include "dsp/quality.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "pipe/units.h"

namespace tessaran {

float get_q(const float* curve, int n) {
  // Total variation in a 32-bit float: about 2 · 16384 for one clean peak over a flat base.
  float sum = 0.0f;
  for (int i = 1; i < n; ++i) sum += std::fabs(curve[i] - curve[i - 1]);
  if (!(sum > 0.0f)) return 100.0f;  // a flat curve is perfectly clear, not a division by zero
  double q = 1e8 / sum;
  if (q > 100.0) q = 100.0;
  return static_cast<float>(std::trunc(q));
}

float get_q(const SignalData& s) { return get_q(s.corr_norm.data(), s.block_len); }

LampColours ampel(const std::string& farbe) {
  LampColours lamps{119, 30583, 30464};  // all three dark
  if (farbe == "red") lamps.S_red = 255;
  if (farbe == "yellow") lamps.S_yellow = 65535;
  if (farbe == "green") lamps.S_green = 65280;
  return lamps;
}

namespace {

// Red marks a curve with one dominant peak, green one without.
const char* lamp_of(float q) {
  if (q < 10.0f) return "green";
  if (q < 60.0f) return "yellow";
  return "red";
}

void fill_statistics_rows(QualityPanel& p, const SignalData& s, Statistics& st, int m_unit) {
  if (s.block_count < 1) return;  // rows stay cleared instead of dividing by zero
  sort_shell(st);
  for (int k = 0; k < 5; ++k) {
    const StatEntry& e = st.stat_table[k];
    // Exact integer floor of count / block_count · 100; every normalisation counts, so the
    // value may exceed 100.
    p.bars[k] = static_cast<int>(static_cast<std::int64_t>(e.count) * 100 / s.block_count);
    p.labels[k] = decimal_correct(e.delay, m_unit) + "ms";
  }
}

}  // namespace

QualityPanel get_quality(const SignalData& s, Statistics& st, const LanguageTable& lang,
                         const std::string& duration_text, int m_unit) {
  QualityPanel p;
  p.q = get_q(s);
  p.lamp = lamp_of(p.q);
  p.lamps = ampel(p.lamp);
  p.analysis_offered = p.q < 60.0f;  // the analysis helps only an unclear result
  p.L_quality = lang.lang_str(83) + " [0-100]: " + std::to_string(static_cast<int>(p.q));
  p.Label8 = lang.lang_str(87) + " : " + duration_text;
  p.Label9 = lang.lang_str(88) + ": " + std::to_string(s.block_count);
  fill_statistics_rows(p, s, st, m_unit);
  return p;
}

void reset_statistics(SignalData& s, Statistics& st) {
  for (int k = 0; k < st.stat_entries && k < kStatCapacity; ++k) st.stat_table[k] = StatEntry{};
  s.block_count = 0;
  st.stat_entries = 0;
}

void update_statistics(Statistics& st, float new_delay) {
  // Exact float equality: delays are multiples of 1000 / sample_rate ms, so equal peak
  // indices give equal delays.
  for (int k = 0; k < st.stat_entries; ++k) {
    if (st.stat_table[k].delay == new_delay) {
      ++st.stat_table[k].count;
      return;
    }
  }
  // The table holds 50 distinct delays; a further new delay is dropped rather than written
  // past its end. Fifty distinct peaks already mean an unclear correlation.
  if (st.stat_entries >= kStatCapacity) return;
  StatEntry& e = st.stat_table[st.stat_entries++];
  e.delay = new_delay;
  e.count = 1;
}

void sort_shell(Statistics& st) {
  // Entries 1 … n by count, descending; row c (1-based, as the panel counts) is
  // stat_table[c − 1]. Equal counts are never exchanged.
  auto& t = st.stat_table;
  const int n = st.stat_entries < kStatCapacity ? st.stat_entries : kStatCapacity;
  for (int gap = n / 2; gap >= 1; gap /= 2) {
    for (int b = 1; b <= n - gap; ++b) {
      for (int c = b; c >= 1 && t[c - 1].count < t[c + gap - 1].count; c -= gap) {
        std::swap(t[c - 1], t[c + gap - 1]);
      }
    }
  }
}

}  // namespace tessaran
