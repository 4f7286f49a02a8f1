// Which correlation method finds the leak in which field situation: a table of small simulated
// recordings (metal and plastic pipes, mains hum at both sensors, a noise source beyond
// sensor B, low SNR) against plain, PHAT, SCOT, ML and the automatic choice. A leak counts as
// located within max(1 m, 1 % of the pipe) of its place.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dsp/auto_method.h"
#include "dsp/correlation.h"
#include "dsp/weighting.h"
#include "enhanced_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;

constexpr int kBlocks = 4;

enum Kind { clean, hum, outside };

SimConfig scenario(bool plastic, Kind kind, double snr_db, std::uint64_t seed) {
  SimConfig c = plastic ? plastic_pipe_profile() : SimConfig{};
  c.exact_delays = true;
  c.snr_db = snr_db;
  c.seed = seed;
  if (kind == hum) {
    c.hum_level = 4.0 * c.level;  // hum 9 dB above the leak noise, six harmonics
    c.hum_harmonics = 6;
  }
  if (kind == outside) {
    c.outside_level = 2.0 * c.level;  // a pump 30 m beyond B, twice as loud as the leak there
    if (plastic) {
      c.outside_band_low = 20.0;
      c.outside_band_high = 300.0;
    }
  }
  return c;
}

struct Scenario {
  const char* name;
  SimConfig config;
  int blocks;
  // Located by plain, PHAT, SCOT, ML, auto.
  std::array<bool, 5> located;
  const char* auto_says;  // part of the automatic choice's explanation
};

struct Outcome {
  std::array<bool, 5> located{};
  AutoChoice choice;
};

Outcome run_methods(const SimConfig& config, int blocks = kBlocks) {
  DspState d;
  testing::feed(d, testing::record_blocks(config, blocks));
  Outcome o;
  for (int w : {weighting_plain, weighting_phat, weighting_scot, weighting_ml}) {
    d.c.weighting = w;
    correlate_band(*d.s, d.c, d.st);
    o.located[static_cast<std::size_t>(w)] = testing::located(d, config);
  }
  d.c = CorrelationState{};
  o.choice = auto_correlate(*d.s, d.c, d.st, testing::travel_samples(config));
  o.located[4] = testing::located(d, config);
  return o;
}

std::string row(const std::array<bool, 5>& located) {
  std::string text;
  for (bool l : located) text += l ? " yes" : "  no";
  return text;
}

TEST(EnhancedScenarios, WhichMethodLocatesTheLeak) {
  const Scenario scenarios[] = {
      {"metal, clean, 0 dB", scenario(false, clean, 0.0, 1), kBlocks, {true, true, true, true, true},
       "clear on its own"},
      {"metal, hum at both sensors", scenario(false, hum, 0.0, 2), kBlocks, {false, true, true, true, true},
       "hum lines of 50 Hz at both sensors"},
      // A trial band above the pump's and the coherent band with the pump removed do about
      // equally well: which one wins may differ with the build's rounding.
      {"metal, pump beyond B", scenario(false, outside, 0.0, 3), kBlocks, {false, false, false, false, true},
       "the most significant of"},
      {"plastic, clean, -6 dB", scenario(true, clean, -6.0, 4), kBlocks, {true, true, true, true, true},
       "clear on its own"},
      {"plastic, hum at both sensors", scenario(true, hum, -6.0, 5), kBlocks, {false, true, true, true, true},
       "hum lines of 50 Hz at both sensors"},
      // ML weights the pump's band, where the sensors share the most.
      {"plastic, pump beyond B", scenario(true, outside, -6.0, 6), kBlocks, {false, true, true, false, true},
       "the peak at the B end of the pipe is set aside"},
      {"plastic, -21 dB, 8 blocks", scenario(true, clean, -21.0, 7), 8, {false, false, false, true, true},
       "12-50 Hz"},
  };
  for (const Scenario& s : scenarios) {
    const Outcome o = run_methods(s.config, s.blocks);
    EXPECT_EQ(row(o.located), row(s.located)) << s.name << "  (plain phat scot ml auto)";
    EXPECT_NE(o.choice.explanation.find(s.auto_says), std::string::npos)
        << s.name << ": " << o.choice.explanation;
    EXPECT_EQ(o.choice.explanation.find('\n'), std::string::npos) << "one line";
  }
}

// Clean recordings the plain method locates: the automatic choice must locate them too.
TEST(EnhancedScenarios, AutoNeverLosesWhatPlainFinds) {
  int plain_found = 0;
  for (bool plastic : {false, true}) {
    for (double snr : {6.0, -6.0, -12.0}) {
      for (std::uint64_t seed : {11u, 12u}) {
        SimConfig c = scenario(plastic, clean, snr, seed);
        c.leak_position = total_length(c) * (seed == 11u ? 0.2 : 0.7);
        const Outcome o = run_methods(c);
        if (!o.located[0]) continue;
        ++plain_found;
        EXPECT_TRUE(o.located[4]) << (plastic ? "plastic " : "metal ") << snr << " dB, seed " << seed
                                  << ": " << o.choice.explanation;
      }
    }
  }
  EXPECT_GE(plain_found, 8) << "the comparison needs recordings that plain locates";
}

TEST(AutoChoice, OneBlockTriesPlainAndPhatOnlyAndTheStatisticsSeeOnePass) {
  SimConfig c = scenario(false, outside, 0.0, 21);
  DspState d;
  testing::feed(d, testing::record_blocks(c, 1));
  const int before = d.st.stat_entries;
  const AutoChoice a = auto_correlate(*d.s, d.c, d.st, testing::travel_samples(c));
  EXPECT_TRUE(a.weighting == weighting_plain || a.weighting == weighting_phat) << a.explanation;
  EXPECT_NE(a.explanation.find("single block"), std::string::npos) << a.explanation;
  int counted = 0;
  for (int i = 0; i < d.st.stat_entries; ++i) counted += d.st.stat_table[static_cast<std::size_t>(i)].count;
  EXPECT_EQ(before, 0);
  EXPECT_EQ(counted, 1) << "the candidates' passes are not statistics of the measurement";
  // The choice is what the state holds now.
  EXPECT_EQ(d.c.weighting, a.weighting);
  EXPECT_EQ(d.c.filter_li, a.filter_li);
  EXPECT_EQ(d.c.filter_re, a.filter_re);
  EXPECT_EQ(d.c.exclude_on, a.end_set_aside != 0);
}

TEST(AutoChoice, HumIsFoundAtItsMainsFrequencyOnly) {
  struct Case {
    const char* name;
    double hum_level;
    double frequency;
    int expected;
  };
  for (const Case& c : {Case{"none", 0.0, 50.0, 0}, Case{"50 Hz", 8000.0, 50.0, 50},
                        Case{"60 Hz", 8000.0, 60.0, 60}}) {
    SimConfig config = scenario(false, clean, 0.0, 31);
    config.hum_level = c.hum_level;
    config.hum_frequency = c.frequency;
    config.hum_harmonics = 4;
    DspState d;
    testing::feed(d, testing::record_blocks(config, 2));
    EXPECT_EQ(detect_hum(*d.s), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tessaran
