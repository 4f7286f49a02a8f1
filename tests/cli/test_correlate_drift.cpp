// Two mono recordings from two recorders whose clocks differ: the drift is measured from the
// delay's trend, B is resampled to A's clock, and the peak that the creeping delay smeared is
// sharp again. Nothing is found (and nothing changed) without a common sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sim/interference.h"
#include "cli/correlate_drift.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"
#include "resample/resampler.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;

// 20 s of the simulated sensors (leak 41.5 m from A on 120 m at 1250 m/s, 300 - 1500 Hz, 0 dB:
// a peak about five samples wide, as wide as the creep of 40 ppm); sensor B as a
// recorder whose clock runs `ppm` fast would have sampled it.
SensorPair drifted(double ppm, std::uint64_t seed = 3) {
  SimConfig c;
  c.exact_delays = true;
  c.seed = seed;
  c.band_high = 1500.0;
  const SensorRecording r = render_recording(c, kSampleRate, 120000, 1);
  std::vector<float> b(r.b.begin(), r.b.end());
  const std::vector<float> fast = resample_all(b.data(), b.size(), kSampleRate, kSampleRate * (1.0 + ppm * 1e-6), 1);
  SensorPair p{r.a, {}};
  for (float v : fast) p.b.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))));
  p.b.resize(std::min(p.b.size(), p.a.size()));
  p.a.resize(p.b.size());
  return p;
}

std::vector<std::uint8_t> bytes_of(const std::vector<std::int16_t>& x) {
  std::vector<std::uint8_t> out;
  for (std::int16_t v : x) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  return out;
}

TEST(ClockDrift, FoundWithinAFewPpmEitherWay) {
  for (double ppm : {40.0, -30.0}) {
    const SensorPair p = drifted(ppm);
    const ClockDrift d = estimate_clock_drift(bytes_of(p.a), bytes_of(p.b), p.a.size());
    EXPECT_TRUE(d.found) << ppm;
    EXPECT_NEAR(d.ppm, ppm, 3.0);
  }
  // One clock: nothing to mend, and nothing is found.
  const SensorPair same = drifted(0.0);
  const ClockDrift d = estimate_clock_drift(bytes_of(same.a), bytes_of(same.b), same.a.size());
  EXPECT_FALSE(d.found);
  EXPECT_NEAR(d.ppm, 0.0, 3.0);
}

TEST(ClockDrift, NotFoundWithoutACommonSound) {
  const std::vector<std::int16_t> a = noise(120000, 3000, 11), b = noise(120000, 3000, 977);
  EXPECT_FALSE(estimate_clock_drift(bytes_of(a), bytes_of(b), a.size()).found);
}

class DriftCommand : public CliTest {};

TEST_F(DriftCommand, TwoMonoFilesAreBroughtToOneClockAndThePeakIsSharp) {
  const SensorPair p = drifted(40.0);
  const std::string a = write("a.wav", wave_bytes({p.a}, kSampleRate));
  const std::string b = write("b.wav", wave_bytes({p.b}, kSampleRate));

  // Without the compensation the delay creeps by 4.8 samples over the recording.
  Recording smeared;
  smeared.files = {"together"};
  smeared.sample_rate = smeared.file_rate = kSampleRate;
  smeared.frames = p.a.size();
  smeared.stream_a = bytes_of(p.a);
  smeared.stream_b = bytes_of(p.b);
  CorrelateSetup setup;
  setup.method = "phat";
  setup.sections = {Tsection{}};
  setup.sections[0].length = 120.0f;
  setup.sections[0].vel = 1250;
  const LanguageTable lang;
  CorrelateState state;
  const CorrelateResult before = run_correlation(state, smeared, setup, lang);

  const Recording rec = load_recording({a, b}, kBlockLen);
  ASSERT_TRUE(rec.clock_drift_ppm);
  EXPECT_NEAR(*rec.clock_drift_ppm, 40.0, 3.0);
  const CorrelateResult after = run_correlation(state, rec, setup, lang);
  EXPECT_GT(after.significance, 1.5 * before.significance);
  // 41.5 m from A: A hears the leak 29.6 ms before B (at the recording's start, A's clock).
  EXPECT_NEAR(after.fine_delay_ms, -29.6, 0.1);

  const CommandRun json = run({"--json", "--method", "phat", "--pipe", "120:1250", a, b});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NEAR(json_number(json.out, "clock_drift_ppm").value_or(0), 40.0, 3.0);
  const CommandRun summary = run({"--pipe", "120:1250", a, b});
  ASSERT_EQ(summary.code, 0) << summary.err;
  EXPECT_THAT(summary.out, HasSubstr("ppm against A's, compensated"));
}

}  // namespace
}  // namespace tessaran::test
