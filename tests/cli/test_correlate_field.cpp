// What the field does to an office analysis: a lorry passing one sensor must not dominate the
// means of the enhanced methods, and samples at full scale are counted per sensor and block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sim/interference.h"
#include "cli/correlate_report.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

Recording recording_from(const SensorPair& p) {
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = rec.file_rate = kSampleRate;
  rec.frames = p.a.size();
  for (auto [stream, x] : {std::pair{&rec.stream_a, &p.a}, std::pair{&rec.stream_b, &p.b}}) {
    for (std::int16_t v : *x) {
      stream->push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
  }
  return rec;
}

CorrelateSetup pipe_setup(const std::string& method) {
  CorrelateSetup setup;
  setup.method = method;
  setup.sections = {Tsection{}};
  setup.sections[0].length = 120.0f;
  setup.sections[0].vel = 1250;
  return setup;
}

// 8 blocks of a leak 41.5 m from A (−6 dB, quiet levels); 3 s of rumble 20 dB above the rest at
// sensor A from the middle of the third block on.
SensorPair lorry_passing() {
  SimConfig c;
  c.exact_delays = true;
  c.seed = 21;
  c.level = 250.0;
  c.snr_db = -6.0;
  SensorRecording r = render_recording(c, kSampleRate, static_cast<std::size_t>(frames_for_blocks(8)), 1);
  BandNoise rumble(20.0, 400.0, kSampleRate, 10.0 * 560.0, 99);
  const int start = kSkipped + 2 * kBlockLen + kBlockLen / 2;
  for (int t = 0; t < 3 * kSampleRate; ++t) {
    auto& v = r.a[static_cast<std::size_t>(start + t)];
    v = static_cast<std::int16_t>(std::lround(std::clamp(v + rumble.next(), -32768.0, 32767.0)));
  }
  return SensorPair{r.a, r.b};
}

TEST(LoudBlocks, ALorryAtOneSensorNoLongerDominatesTheMeans) {
  const Recording rec = recording_from(lorry_passing());
  const LanguageTable lang;
  CorrelateState state;
  for (const char* method : {"phat", "scot", "auto"}) {
    CorrelateSetup alike = pipe_setup(method);
    alike.block_weighting = BlockWeighting::alike;
    const CorrelateResult before = run_correlation(state, rec, alike, lang);
    const CorrelateResult after = run_correlation(state, rec, pipe_setup(method), lang);
    EXPECT_EQ(before.loud_blocks, 0) << method;
    EXPECT_GE(after.loud_blocks, 2) << method;
    // The loud blocks count for little: fewer independent averages, and a clearer peak.
    EXPECT_LT(after.effective_blocks, before.effective_blocks - 1.5) << method;
    EXPECT_GT(after.significance, 1.3 * before.significance) << method;
    ASSERT_TRUE(after.clear) << method;
    ASSERT_TRUE(after.pipe && after.pipe->leak_a);
    EXPECT_NEAR(*after.pipe->leak_a, 41.5, 1.2) << method;
  }
}

TEST(LoudBlocks, PlainKeepsEveryBlockAlike) {
  const Recording rec = recording_from(lorry_passing());
  const LanguageTable lang;
  CorrelateState state;
  CorrelateSetup alike = pipe_setup("plain");
  alike.block_weighting = BlockWeighting::alike;
  const CorrelateResult a = run_correlation(state, rec, alike, lang);
  const CorrelateResult b = run_correlation(state, rec, pipe_setup("plain"), lang);
  EXPECT_EQ(b.loud_blocks, 0);
  EXPECT_EQ(a.fine_delay_ms, b.fine_delay_ms);
  EXPECT_EQ(a.significance, b.significance);
}

// A block held at negative full scale is the loudest of all: 2·32768² does not fit a signed
// 32-bit sum of two squares, and a power taken as negative would leave the block its weight.
TEST(LoudBlocks, ABlockAtNegativeFullScaleIsTheLoudest) {
  SensorPair p = leak_noise(frames_for_blocks(8), 10, 1000);
  std::fill_n(p.a.begin() + kSkipped + 3 * kBlockLen, kBlockLen, std::int16_t{-32768});
  const LanguageTable lang;
  CorrelateState state;
  const CorrelateResult r = run_correlation(state, recording_from(p), pipe_setup("scot"), lang);
  EXPECT_GE(r.loud_blocks, 1);
  EXPECT_EQ(r.overload.samples_a, static_cast<std::size_t>(kBlockLen));
  EXPECT_EQ(r.overload.samples_b, 0u);
}

TEST(Overload, SamplesAtFullScaleAreCountedPerSensorAndBlock) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, int>> full;  // sensor and sample (after the skipped ones)
    const char* method;
    Overload expected;
    int blocks;
  };
  const int n = kBlockLen;
  const std::vector<Case> cases{
      {"none", {}, "plain", {0, 0, 0, 0}, 4},
      {"B in one block", {{'B', 2 * n + 5}, {'B', 2 * n + 6}, {'B', 2 * n + 900}}, "plain", {0, 3, 0, 1}, 4},
      {"A low and high, two blocks", {{'A', 7}, {'A', 3 * n + 1}}, "plain", {2, 0, 2, 0}, 4},
      // Overlapping blocks: a sample in two blocks is counted once, its blocks both.
      {"B under two overlapping blocks", {{'B', n + n / 2 + 3}}, "phat", {0, 1, 0, 2}, 7},
  };
  const LanguageTable lang;
  CorrelateState state;
  for (const Case& c : cases) {
    SensorPair p = leak_noise(frames_for_blocks(4), 10, 3000);
    bool high = true;
    for (const auto& [sensor, at] : c.full) {
      auto& x = sensor == 'A' ? p.a : p.b;
      x[static_cast<std::size_t>(kSkipped + at)] = high ? 32767 : -32768;
      high = !high;
    }
    const CorrelateResult r = run_correlation(state, recording_from(p), pipe_setup(c.method), lang);
    EXPECT_EQ(r.blocks, c.blocks) << c.name;
    EXPECT_EQ(r.overload.samples_a, c.expected.samples_a) << c.name;
    EXPECT_EQ(r.overload.samples_b, c.expected.samples_b) << c.name;
    EXPECT_EQ(r.overload.blocks_a, c.expected.blocks_a) << c.name;
    EXPECT_EQ(r.overload.blocks_b, c.expected.blocks_b) << c.name;
    std::ostringstream summary;
    write_summary(summary, r, 0);
    if (c.expected.samples_b > 0) {
      EXPECT_THAT(summary.str(), HasSubstr("sensor B clipped: " + std::to_string(c.expected.samples_b) +
                                           " samples at full scale, in " + std::to_string(c.expected.blocks_b) +
                                           " of " + std::to_string(c.blocks) + " blocks"));
    } else {
      EXPECT_THAT(summary.str(), Not(HasSubstr("sensor B clipped")));
    }
    std::ostringstream json;
    write_json(json, r, false);
    EXPECT_EQ(json_number(json.str(), "samples_a").value_or(-1), static_cast<double>(c.expected.samples_a));
  }
}

}  // namespace
}  // namespace tessaran::test
