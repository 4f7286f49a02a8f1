// tessaran-correlate with --method and --hum-notch on recordings of the simulated sensors: the
// method in summary and JSON, the sub-sample delay with its interval and the leak's distances,
// the automatic choice against a pump beyond sensor B, the hum notch, the fall-back of SCOT
// and ML without coherence, the saved auto-spectra, and refused values.
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sim/interference.h"
#include "cli/correlate_options.h"
#include "cli_fixture.h"
#include "dsp/correlation.h"
#include "files/correlation_file.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;

class MethodTest : public CliTest {
 protected:
  // 120 m at 1250 m/s, the leak 41.5 m from A, 4 blocks; `change` adds the interference.
  template <typename Change>
  std::string simulated(const std::string& name, Change change, int blocks = 4) {
    SimConfig c;
    c.exact_delays = true;
    c.seed = 5;
    change(c);
    const SensorRecording r =
        render_recording(c, 6000, static_cast<std::size_t>(frames_for_blocks(blocks)), 1);
    return write_stereo(name, SensorPair{r.a, r.b});
  }
};

TEST_F(MethodTest, AutoFindsTheLeakWherePlainSeesThePumpBeyondB) {
  const std::string rec = simulated("pump.wav", [](SimConfig& c) { c.outside_level = 2.0 * c.level; });
  const CommandRun plain = run({"--json", "--pipe", "120:1250", rec});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("\"position\": \"peak at an end of the pipe\""));
  EXPECT_THAT(plain.out, HasSubstr("\"asked\": \"plain\""));

  const CommandRun automatic = run({"--json", "--method", "auto", "--pipe", "120:1250", rec});
  ASSERT_EQ(automatic.code, 0) << automatic.err;
  EXPECT_THAT(automatic.out, HasSubstr("\"asked\": \"auto\""));
  EXPECT_THAT(automatic.out, HasSubstr("\"clear_peak\": true"));
  // Located within 1 % of the pipe, and the ± (delay and velocities) and the delay's interval
  // hold the leak: a band above the pump's, or the pump taken out, whichever stands out more
  // once what a removal may leave is counted against it.
  const double plus_minus = json_number(automatic.out, "leak_plus_minus").value_or(0);
  EXPECT_LT(plus_minus, 1.5);
  EXPECT_NEAR(json_number(automatic.out, "leak_from_a").value_or(-1), 41.5, std::min(1.2, plus_minus));
  EXPECT_NEAR(json_number(automatic.out, "leak_from_b").value_or(-1), 78.5, std::min(1.2, plus_minus));
  // 41.5 m from A: A hears the leak (78.5 − 41.5) / 1250 s = 29.6 ms before B.
  EXPECT_NEAR(json_number(automatic.out, "delay_fine_ms").value_or(0), -29.6,
              json_number(automatic.out, "interval_ms").value_or(0));
  EXPECT_GT(json_number(automatic.out, "significance").value_or(0), 8.0);
}

TEST_F(MethodTest, SummaryGivesMethodFineDelayIntervalAndLeakDistances) {
  const std::string rec = simulated("clean.wav", [](SimConfig&) {});
  const CommandRun r = run({"--pipe", "120:1250", rec});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Method:     plain\n"));
  EXPECT_THAT(r.out, HasSubstr("Delay:      -29,5"));
  EXPECT_THAT(r.out, HasSubstr("ms (95 %, peak"));
  EXPECT_THAT(r.out, HasSubstr("Leak at:    41,5"));
  EXPECT_THAT(r.out, HasSubstr(" m from A, 78,5"));

  const CommandRun imperial = run({"--imperial", "--method", "phat", "--pipe", "393.7:4101", rec});
  ASSERT_EQ(imperial.code, 0) << imperial.err;
  EXPECT_THAT(imperial.out, HasSubstr("Method:     PHAT\n"));
  EXPECT_THAT(imperial.out, HasSubstr("Delay:      -29.5"));
  EXPECT_THAT(imperial.out, HasSubstr(" ft from A"));
}

TEST_F(MethodTest, HumNotchTakesTheHumPeakAwayFromZeroDelay) {
  const std::string rec = simulated("hum.wav", [](SimConfig& c) {
    c.hum_level = 4.0 * c.level;
    c.hum_harmonics = 6;
  });
  const CommandRun without = run({"--json", rec});
  const CommandRun with = run({"--json", "--hum-notch", "50", rec});
  ASSERT_EQ(with.code, 0) << with.err;
  EXPECT_NEAR(json_number(without.out, "delay_ms").value_or(-1), 0.0, 0.2) << "the hum's peak";
  EXPECT_NEAR(json_number(with.out, "delay_fine_ms").value_or(0), -29.6, 0.02);
  EXPECT_THAT(with.out, HasSubstr("\"hum_notch_hz\": 50"));
  EXPECT_THAT(without.out, HasSubstr("\"hum_notch_hz\": null"));
}

TEST_F(MethodTest, ScotAndMlWithoutCoherenceSayTheyFellBackToPhat) {
  const std::string rec = simulated("one.wav", [](SimConfig&) {}, 1);
  for (const char* method : {"scot", "ml"}) {
    const CommandRun r = run({"--json", "--method", method, rec});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"weighting\": \"phat\"")) << method;
    EXPECT_THAT(r.out, HasSubstr("need the coherence of two or more blocks")) << method;
  }
}

TEST_F(MethodTest, SavedFileKeepsAutoSpectraAndMethod) {
  const std::string rec = simulated("clean.wav", [](SimConfig&) {});
  const CommandRun r = run({"--method", "ml", "--hum-notch", "60", "--save", path("ml.cor"), rec});
  ASSERT_EQ(r.code, 0) << r.err;
  const CorReadResult read = read_correlation_file(path("ml.cor"), kBlockLen, 0.0);
  ASSERT_TRUE(read.data) << read.detail;
  ASSERT_TRUE(read.data->auto_spectra);
  EXPECT_EQ(read.data->auto_spectra->blocks, 7);  // 4 blocks' worth at half a block apart
  EXPECT_EQ(read.data->auto_spectra->weighting, weighting_ml);
  EXPECT_EQ(read.data->auto_spectra->hum_notch, 60);
  EXPECT_GT(read.data->auto_spectra->auto_a[band_bin(600, kBlockLen, 6000)], 0.0f);
}

TEST_F(MethodTest, RefusedMethodHumAndVelocityUncertaintyValues) {
  const std::string rec = simulated("clean.wav", [](SimConfig&) {}, 1);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--method", "fast", rec}, "bad --method value \"fast\": expected plain, phat, scot, ml or auto"},
      {{"--method=PHAT", rec}, "bad --method value \"PHAT\""},
      {{"--hum-notch", "55", rec}, "bad --hum-notch value \"55\": expected 50 or 60"},
      {{rec, "--hum-notch"}, "--hum-notch needs a value"},
      {{"--velocity-uncertainty", "51", rec}, "bad --velocity-uncertainty value \"51\": expected a percentage from 0 to 50"},
      {{"--velocity-uncertainty", "-1", rec}, "bad --velocity-uncertainty value \"-1\""},
      {{"--velocity-uncertainty", "5%", rec}, "bad --velocity-uncertainty value \"5%\""},
      {{"--velocity-uncertainty", "1e1", rec}, "bad --velocity-uncertainty value \"1e1\""},
  };
  for (const Case& c : cases) {
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.code, kCorrelateExitError) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(parse_correlate_args({"--method=auto", "--hum-notch=60", "x.wav"}).method, "auto");
  EXPECT_EQ(parse_correlate_args({"--hum-notch", "60", "x.wav"}).hum_notch, 60);
  EXPECT_EQ(parse_correlate_args({"x.wav"}).method, "plain");
  EXPECT_EQ(parse_correlate_args({"x.wav"}).velocity_uncertainty, 5.0);
  EXPECT_EQ(parse_correlate_args({"--velocity-uncertainty", "2.5", "x.wav"}).velocity_uncertainty, 2.5);
  EXPECT_EQ(parse_correlate_args({"--velocity-uncertainty=0", "x.wav"}).velocity_uncertainty, 0.0);
}

}  // namespace
}  // namespace tessaran::test
