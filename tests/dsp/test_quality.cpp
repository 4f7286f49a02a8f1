// Quality rating, delay statistics, filter analysis and the velocity band.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "dsp/spectra.h"
#include "dsp_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;

// A curve that is 0 except one spike: total variation 2 · height.
float q_of_spike(float height) {
  std::vector<float> curve(kBlockLen, 0.0f);
  curve[8192] = height;
  return get_q(curve.data(), kBlockLen);
}

TEST(Clarity, TotalVariationRating) {
  EXPECT_EQ(q_of_spike(16384.0f), 100.0f);      // sum 32768
  EXPECT_EQ(q_of_spike(5e6f), 10.0f);           // sum 1e7
  EXPECT_EQ(q_of_spike(1e8f / 119.0f), 59.0f);  // q = 59.5, truncated
  std::vector<float> flat(kBlockLen, 300.0f);
  EXPECT_EQ(get_q(flat.data(), kBlockLen), 100.0f);  // no division by zero
  std::vector<float> comb(kBlockLen, 0.0f);
  for (int i = 0; i < kBlockLen; i += 2) comb[i] = 16384.0f;  // many equal peaks
  EXPECT_EQ(get_q(comb.data(), kBlockLen), 0.0f);
}

TEST(QualityPanel, LampAndAnalysisOfferFollowTheClarity) {
  struct Case {
    float spike;
    const char* lamp;
    LampColours lamps;
    bool offered;
  };
  const Case cases[] = {
      {1e8f / 18.0f, "green", {119, 30583, 65280}, true},    // q 9
      {5e6f, "yellow", {119, 65535, 30464}, true},           // q 10
      {1e8f / 119.0f, "yellow", {119, 65535, 30464}, true},  // q 59
      {1e8f / 120.0f, "red", {255, 30583, 30464}, false},    // q 60
      {16384.0f, "red", {255, 30583, 30464}, false},         // q 100
  };
  for (const Case& c : cases) {
    DspState d;
    d.s->corr_norm[8192] = c.spike;
    const QualityPanel p = get_quality(*d.s, d.st, d.lang, "", 0);
    EXPECT_EQ(p.lamp, c.lamp) << p.q;
    EXPECT_EQ(p.lamps.S_red, c.lamps.S_red) << p.q;
    EXPECT_EQ(p.lamps.S_yellow, c.lamps.S_yellow) << p.q;
    EXPECT_EQ(p.lamps.S_green, c.lamps.S_green) << p.q;
    EXPECT_EQ(p.analysis_offered, c.offered) << p.q;
  }
}

TEST(QualityPanel, TextsAndStatisticsRows) {
  DspState d;
  d.lang.set(83, "Quality");
  d.lang.set(87, "Duration");
  d.lang.set(88, "Blocks");
  d.s->corr_norm[8192] = 16384.0f;
  for (int i = 0; i < 3; ++i) update_statistics(d.st, -100.0f);
  for (int i = 0; i < 5; ++i) update_statistics(d.st, 12.5f);
  for (int i = 0; i < 2; ++i) update_statistics(d.st, -0.5f);
  d.s->block_count = 10;
  QualityPanel p = get_quality(*d.s, d.st, d.lang, "00:01:05 [hh:mm:ss]", 0);
  EXPECT_EQ(p.L_quality, "Quality [0-100]: 100");
  EXPECT_EQ(p.Label8, "Duration : 00:01:05 [hh:mm:ss]");
  EXPECT_EQ(p.Label9, "Blocks: 10");
  EXPECT_EQ(p.bars, (std::array<int, 5>{50, 30, 20, 0, 0}));
  EXPECT_EQ(p.labels,
            (std::array<std::string, 5>{"12,5ms", "-100,0ms", "-0,5ms", "0,0ms", "0,0ms"}));
  p = get_quality(*d.s, d.st, d.lang, "", 1);
  EXPECT_EQ(p.labels[1], "-100.0ms");  // imperial: decimal point

  d.s->block_count = 0;  // no block yet: rows cleared, no division
  p = get_quality(*d.s, d.st, d.lang, "", 0);
  EXPECT_EQ(p.bars, (std::array<int, 5>{}));
  EXPECT_EQ(p.labels[0], "");

  d.s->block_count = 2;  // band changes count too: a bar may exceed 100
  p = get_quality(*d.s, d.st, d.lang, "", 0);
  EXPECT_EQ(p.bars[0], 250);
}

TEST(Statistics, CountsDistinctDelaysAndDropsThe51st) {
  Statistics st;
  for (int i = 0; i < 50; ++i) update_statistics(st, static_cast<float>(i));
  update_statistics(st, 3.0f);
  update_statistics(st, 999.0f);  // no room left: dropped
  EXPECT_EQ(st.stat_entries, 50);
  EXPECT_EQ(st.stat_table[3].count, 2);
  EXPECT_EQ(st.stat_table[49].delay, 49.0f);
  EXPECT_TRUE(std::none_of(st.stat_table.begin(), st.stat_table.end(),
                           [](const StatEntry& e) { return e.delay == 999.0f; }));
  SignalData s;
  s.block_count = 7;
  reset_statistics(s, st);
  EXPECT_EQ(st.stat_entries, 0);
  EXPECT_EQ(s.block_count, 0);
  EXPECT_EQ(st.stat_table[3].count, 0);
  EXPECT_EQ(st.stat_table[3].delay, 0.0f);
}

TEST(Statistics, ShellSortByCountDescending) {
  Statistics st;
  const std::pair<float, int> entries[] = {{1.0f, 2}, {2.0f, 5}, {3.0f, 2}, {4.0f, 7},
                                           {5.0f, 1}, {6.0f, 2}, {7.0f, 5}};
  for (auto [delay, count] : entries) {
    for (int i = 0; i < count; ++i) update_statistics(st, delay);
  }
  sort_shell(st);
  std::vector<std::pair<float, int>> got;
  for (int k = 0; k < st.stat_entries; ++k) {
    got.emplace_back(st.stat_table[k].delay, st.stat_table[k].count);
  }
  // Equal counts are never exchanged with each other, but the gaps move them past other
  // entries: the ties end in the order the gap sort leaves them.
  const std::vector<std::pair<float, int>> want = {{4.0f, 7}, {2.0f, 5}, {7.0f, 5}, {3.0f, 2},
                                                   {6.0f, 2}, {1.0f, 2}, {5.0f, 1}};
  EXPECT_EQ(got, want);
}

TEST(VelocityBand, LimitsUnitsAndHydrophones) {
  struct Case {
    int velocity;
    int m_unit;
    bool hydro;
    int li, re;
  };
  const Case cases[] = {
      {1200, 0, false, 120, 1200}, {40000, 0, false, 1, 3000},   // both limits out of range
      {1, 0, false, 0, 3000},                                    // upper limit below 2
      {-50, 0, false, 1, 3000},    {3937, 1, false, 149, 1199},  // ft/s: 1199.99 m/s, truncated
      {1200, 0, true, 1, 250},
  };
  for (const Case& c : cases) {
    DspState d;
    d.c.hydro = c.hydro;
    vaf(d.c, VafInput{c.velocity, c.m_unit}, d.display);
    EXPECT_EQ(d.c.filter_li, c.li) << c.velocity;
    EXPECT_EQ(d.c.filter_re, c.re) << c.velocity;
    EXPECT_EQ(d.display.fli, std::to_string(c.li) + "Hz");
    EXPECT_EQ(d.display.fre, std::to_string(c.re) + "Hz");
  }
}

TEST(FilterAnalysis, TenBandsAt6000Hz) {
  DspState d;
  std::vector<std::int16_t> a, b;
  testing::make_delayed_pair(600, a, b);
  process_block(*d.s, testing::stream_of(a), testing::stream_of(b), d.lang, d.display);
  d.s->data_valid = true;
  d.display.calls.clear();
  d.st.analysis_table[9].score = 1e30f;  // left over from an earlier analysis
  const int best = analysis_corr(*d.s, d.c, d.st, VafInput{1200, 0}, d.display);

  EXPECT_EQ(d.st.band_edges, (std::array<int, 5>{1, 93, 187, 750, 3000}));
  const char* labels[] = {"",
                          "1 - 93Hz, -100,0ms",
                          "1 - 187Hz, -100,0ms",
                          "1 - 750Hz, -100,0ms",
                          "1 - 3000Hz, -100,0ms",
                          "93 - 187Hz, -100,0ms",
                          "93 - 750Hz, -100,0ms",
                          "187 - 750Hz, -100,0ms",
                          "187 - 3000Hz, -100,0ms",
                          "750 - 3000Hz, -100,0ms",
                          "120 - 1200Hz, -100,0ms"};
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(d.display.thumbnail_labels[k], labels[k]) << k;
    EXPECT_DOUBLE_EQ(d.st.analysis_table[k - 1].delay, -100.0) << k;
  }
  // White noise correlates in every band; the widest band has the strongest peak.
  const auto& t = d.st.analysis_table;
  const auto top = std::max_element(t.begin(), t.end(),
                                    [](const auto& x, const auto& y) { return x.score < y.score; });
  EXPECT_EQ(best, static_cast<int>(top - t.begin()) + 1);
  EXPECT_EQ(best, 4);
  EXPECT_EQ(d.display.marked, 4);
  EXPECT_EQ(d.c.filter_li, 120);  // the velocity band stays in effect
  EXPECT_EQ(d.c.filter_re, 1200);
  EXPECT_EQ(d.st.analysis_count, 0);
  EXPECT_EQ(d.display.calls.front(), "begin_analysis");
  EXPECT_EQ(d.display.calls.back(), "end_analysis");
  EXPECT_EQ(std::count(d.display.calls.begin(), d.display.calls.end(), "thumb10"), 1);
}

TEST(FilterAnalysis, WithoutSignalNoBandIsMarked) {
  DspState d;
  d.s->data_valid = true;
  for (auto& e : d.st.analysis_table) e.score = 5.0f;  // an earlier analysis
  EXPECT_EQ(analysis_corr(*d.s, d.c, d.st, VafInput{1200, 0}, d.display), 0);
  EXPECT_EQ(d.display.marked, 0);
  for (const auto& e : d.st.analysis_table) EXPECT_EQ(e.score, 0.0f);
}

}  // namespace
}  // namespace tessaran
