// Whether tessaran-correlate's peak is clear: independent noise at both sensors never gives a
// distance as if it were certain (for every method), a clear leak keeps its peak and says so,
// summary and JSON carry the judgement, and the enhanced methods average overlapping blocks
// over the whole recording, its tail included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "audio/sim/interference.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kMethods[] = {"plain", "phat", "scot", "ml", "auto"};

Recording recording_of(const SensorPair& p) {
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = rec.file_rate = kSampleRate;
  rec.frames = p.a.size();
  for (const auto& [stream, samples] : {std::pair{&rec.stream_a, &p.a}, std::pair{&rec.stream_b, &p.b}}) {
    for (std::int16_t v : *samples) {
      const auto u = static_cast<std::uint16_t>(v);
      stream->push_back(static_cast<std::uint8_t>(u & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return rec;
}

CorrelateSetup setup(const char* method) {
  CorrelateSetup s;
  s.method = method;
  Tsection t;
  t.length = 120.0f;
  t.vel = 1250;
  s.sections = {t};
  return s;
}

TEST(Clarity, EnhancedMethodsAverageHalfOverlappingBlocksAndTheTail) {
  Recording rec;
  rec.frames = 25 + 30 * kSampleRate;  // 30 s: 10 whole blocks and 16135 samples more
  const std::vector<std::int64_t> plain = block_starts(rec, kBlockLen, false);
  const std::vector<std::int64_t> welch = block_starts(rec, kBlockLen, true);
  ASSERT_EQ(plain.size(), 10u);
  ASSERT_EQ(welch.size(), 21u);  // 20 at half a block, one ending with the recording
  EXPECT_EQ(welch[1], kBlockLen / 2);
  EXPECT_EQ(welch.back() + kBlockLen, 30 * kSampleRate);
  // A recording of whole blocks has no tail to add.
  rec.frames = 25 + 4 * kBlockLen;
  EXPECT_EQ(block_starts(rec, kBlockLen, true).size(), 7u);
}

// Independent noise at A and B: whatever peak a method finds, it must not be offered as the
// leak. The interval then spans every delay of the pipe and the ± the whole pipe.
TEST(Clarity, IndependentNoiseIsNeverAClearPeak) {
  const LanguageTable lang;
  CorrelateState state;
  for (std::uint32_t seed : {3u, 4u, 5u}) {
    const int frames = 25 + 30 * kSampleRate;
    const Recording rec = recording_of(SensorPair{noise(frames, 3000, seed), noise(frames, 3000, seed * 7919u)});
    for (const char* method : kMethods) {
      const CorrelateResult r = run_correlation(state, rec, setup(method), lang);
      EXPECT_FALSE(r.clear) << method << " seed " << seed << ": " << r.method_note;
      EXPECT_THAT(r.unclear, HasSubstr("no clear peak")) << method;
      if (r.pipe && r.pipe->leak_a) {
        ASSERT_TRUE(r.pipe->leak_plus_minus) << method;
        EXPECT_GE(*r.pipe->leak_plus_minus + 1e-3, std::max(*r.pipe->leak_a, 120.0 - *r.pipe->leak_a)) << method;
      }
    }
  }
}

// A clear leak: the automatic choice keeps plain's peak, both say it is clear.
TEST(Clarity, AClearLeakKeepsItsPeak) {
  SimConfig c;
  c.exact_delays = true;
  c.seed = 5;
  const SensorRecording sim = render_recording(c, kSampleRate, static_cast<std::size_t>(frames_for_blocks(4)), 1);
  const Recording rec = recording_of(SensorPair{sim.a, sim.b});
  const LanguageTable lang;
  CorrelateState state;
  const CorrelateResult plain = run_correlation(state, rec, setup("plain"), lang);
  const CorrelateResult automatic = run_correlation(state, rec, setup("auto"), lang);
  EXPECT_TRUE(plain.clear) << plain.unclear;
  EXPECT_TRUE(automatic.clear) << automatic.method_note;
  EXPECT_EQ(automatic.peak_index, plain.peak_index);
  ASSERT_TRUE(automatic.pipe && automatic.pipe->leak_a);
  EXPECT_NEAR(*automatic.pipe->leak_a, 41.5, 0.2);
  EXPECT_LT(automatic.pipe->leak_plus_minus.value_or(99.0), 1.0);
  EXPECT_EQ(automatic.blocks, 7);
}

class ClarityCommand : public CliTest {};

TEST_F(ClarityCommand, SummaryAndJsonSayWhetherThePeakIsClear) {
  const int frames = frames_for_blocks(6);
  const std::string unclear = write_stereo("noise.wav", SensorPair{noise(frames, 3000, 21), noise(frames, 3000, 22)});
  const CommandRun json = run({"--json", "--method", "auto", "--pipe", "120:1250", unclear});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"clear_peak\": false"));
  EXPECT_THAT(json.out, HasSubstr("\"unclear\": \"no clear peak"));
  const CommandRun summary = run({"--method", "auto", "--pipe", "120:1250", unclear});
  EXPECT_THAT(summary.out, HasSubstr("Result:     no clear peak"));
  EXPECT_THAT(summary.out, HasSubstr("Method:     auto, "));
  EXPECT_THAT(summary.out, HasSubstr("Leak at:    anywhere in the pipe: no clear peak"));

  const std::string clear = write_stereo("leak.wav", leak_noise(frames, 40));
  const CommandRun found = run({"--json", "--method", "auto", "--pipe", "120:1250", clear});
  EXPECT_THAT(found.out, HasSubstr("\"clear_peak\": true"));
  EXPECT_THAT(found.out, HasSubstr("\"unclear\": null"));
  EXPECT_THAT(found.out, HasSubstr("\"window\": \"hann, half-block overlap\""));
  const CommandRun found_summary = run({"--pipe", "120:1250", clear});
  EXPECT_THAT(found_summary.out, HasSubstr("Result:     clear peak\n"));
}

}  // namespace
}  // namespace tessaran::test
