// Results at the pipe's ends: a leak next to a sensor, a leak beyond one (outside the sensors),
// a pump beyond one, with sensor B of another make and the typed velocity a few percent off.
// A delay alone cannot tell a leak at a sensor from a source beyond it: every method gives
// such a peak as "at or beyond sensor X", locates it within tolerance, or says it has no clear
// peak — never a clear position elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "audio/sim/end_scene.h"
#include "cli/correlate_report.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;

constexpr int kRate = 6000;
constexpr const char* kMethods[] = {"plain", "phat", "scot", "ml", "auto"};

Recording recording_of(const SensorRecording& r) {
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = rec.file_rate = kRate;
  rec.frames = r.a.size();
  for (const auto& [stream, samples] : {std::pair{&rec.stream_a, &r.a}, std::pair{&rec.stream_b, &r.b}}) {
    for (std::int16_t v : *samples) {
      const auto u = static_cast<std::uint16_t>(v);
      stream->push_back(static_cast<std::uint8_t>(u & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return rec;
}

// The pipe as typed: its length, the velocity `typed_off` (a share) away from the real one.
CorrelateSetup setup_of(const EndScene& e, const char* method, double typed_off) {
  CorrelateSetup s;
  s.sample_rate = kRate;
  s.method = method;
  for (const SimSection& sec : e.sections) {
    Tsection t;
    t.length = static_cast<float>(sec.length);
    t.vel = static_cast<std::int32_t>(std::lround(sec.velocity * (1.0 + typed_off)));
    t.man = true;
    s.sections.push_back(t);
  }
  return s;
}

struct EndCase {
  const char* name;
  double leak;        // m from A on a 120 m pipe; above 120 beyond B
  double typed_off;   // share the typed velocity is off
  double stated;      // velocity uncertainty given to the analysis (share, 95 %)
  double other_make;  // Hz of sensor B's resonance, 0 alike
};

// Clear only where the leak is (within max(1 m, 1 %) and its own ±); a leak at the end or
// beyond it may also be "at or beyond sensor B", whose ± then holds it.
TEST(PipeEnds, ALeakAtOrBeyondSensorBIsNeverAClearPositionElsewhere) {
  const EndCase cases[] = {
      {"leak 1 m from B", 119.0, 0.0, 0.05, 0.0},
      {"leak 2 m from B, B of another make", 118.0, 0.0, 0.05, 450.0},
      {"leak 3 m from B, velocity 5 % high", 117.0, 0.05, 0.05, 0.0},
      {"leak 2 m from B, velocity 4 % low", 118.0, -0.04, 0.05, 0.0},
      {"leak 2 m from B, velocity 6 % low, B of another make, 7 % stated", 118.0, -0.06, 0.07, 600.0},
      {"leak 3 m from B, velocity 7 % low, 7 % stated", 117.0, -0.07, 0.07, 0.0},
      {"leak 5 m beyond B", 125.0, 0.0, 0.05, 0.0},
      {"leak 12 m beyond B, B of another make", 132.0, 0.0, 0.05, 500.0},
      {"leak 20 m beyond B, velocity 4 % low", 140.0, -0.04, 0.05, 0.0},
      {"leak 8 m beyond B, velocity 7 % high, B of another make", 128.0, 0.07, 0.05, 350.0},
  };
  const LanguageTable lang;
  CorrelateState state;
  std::uint64_t seed = 700;
  for (const EndCase& c : cases) {
    EndScene e;
    e.sections = {SimSection{120.0, 1250.0}};
    e.leak_position = c.leak;
    e.snr_db = 0.0;
    e.other_make_hz = c.other_make;
    e.seed = ++seed;
    const Recording rec = recording_of(render_end_scene(e, kRate, 25 + 4 * kBlockLen));
    for (const char* method : kMethods) {
      CorrelateSetup setup = setup_of(e, method, c.typed_off);
      setup.velocity_uncertainty = c.stated;
      const CorrelateResult r = run_correlation(state, rec, setup, lang);
      const std::string what = std::string(c.name) + ", " + method + ": " + r.method_note + " / " + r.unclear;
      ASSERT_TRUE(r.pipe) << what;
      const double at = std::min(c.leak, 120.0);
      if (r.clear) {
        ASSERT_TRUE(r.pipe->leak_a && r.pipe->leak_plus_minus) << what;
        EXPECT_LE(std::fabs(*r.pipe->leak_a - at), std::min(1.2, *r.pipe->leak_plus_minus)) << what;
      }
      if (r.at_end != 0) {
        EXPECT_EQ(r.at_end, 1) << what;
        EXPECT_LE(120.0 - at, r.pipe->leak_plus_minus.value_or(0.0)) << what;
      }
    }
  }
}

// A quiet leak 3 m from a sensor of a plastic pipe (−9 dB at the nearer sensor, 22 s): the
// automatic method sets the end peak aside, and what its removal leaves a few metres inside
// (ML scatters the source's peak over the lags near it) must not pass for the leak — the
// answer is the sensor's end, the leak itself, or no clear peak.
TEST(PipeEnds, AQuietLeakNextToASensorIsNotWhatTheRemovalLeaves) {
  struct QuietCase {
    double leak;  // m from A on a 70 m plastic pipe
    std::uint64_t seed;
  };
  const QuietCase cases[] = {{67.0, 2}, {67.0, 4}, {3.0, 5}, {3.0, 6}};
  const LanguageTable lang;
  CorrelateState state;
  for (const QuietCase& c : cases) {
    EndScene e;
    e.sections = {SimSection{70.0, 450.0}};
    e.loss_factor = 0.06;
    e.band_low = 10.0;
    e.band_high = 1000.0;
    e.noise_rms = 400.0;
    e.snr_db = -9.0;
    e.leak_position = c.leak;
    e.seed = c.seed;
    const Recording rec = recording_of(render_end_scene(e, kRate, 25 + 8 * kBlockLen));
    const CorrelateResult r = run_correlation(state, rec, setup_of(e, "auto", 0.0), lang);
    const std::string what = "leak at " + std::to_string(c.leak) + " m, seed " + std::to_string(c.seed) + ": " +
                             r.method_note;
    ASSERT_TRUE(r.pipe) << what;
    if (r.clear) {
      ASSERT_TRUE(r.pipe->leak_a && r.pipe->leak_plus_minus) << what;
      EXPECT_LE(std::fabs(*r.pipe->leak_a - c.leak), std::min(1.0, *r.pipe->leak_plus_minus)) << what;
    }
    if (r.at_end != 0) {
      EXPECT_EQ(r.at_end, c.leak > 35.0 ? 1 : -1) << what;
    }
  }
}

// No leak, a pump beyond sensor B (alone, with mains hum at both sensors, or heard by a B of
// another make): the automatic method says the strongest source is at or beyond B. Neither what
// the pump's removal leaves nor the hum it leaves at zero delay passes for a leak, and the note
// does not call a peak that stands out "nothing".
TEST(PipeEnds, APumpBeyondBWithoutALeakIsTheEndNotALeak) {
  struct PumpCase {
    const char* name;
    double hum;         // amplitude of the hum's fundamental, raw units; 0 none
    double other_make;  // Hz of B's resonance, 0 alike
  };
  const PumpCase cases[] = {
      {"pump beyond B", 0.0, 0.0},
      {"pump beyond B, hum at both sensors", 3000.0, 0.0},
      {"pump beyond B, B of another make", 0.0, 500.0},
  };
  const LanguageTable lang;
  CorrelateState state;
  std::uint64_t seed = 900;
  for (const PumpCase& c : cases) {
    EndScene e;
    e.sections = {SimSection{120.0, 1250.0}};
    e.pump_snr_db = 3.0;
    e.pump_distance = 20.0;
    e.hum_level = c.hum;
    e.other_make_hz = c.other_make;
    e.seed = ++seed;
    const Recording rec = recording_of(render_end_scene(e, kRate, 25 + 4 * kBlockLen));
    const CorrelateResult r = run_correlation(state, rec, setup_of(e, "auto", 0.0), lang);
    const std::string what = std::string(c.name) + ": " + r.method_note;
    EXPECT_FALSE(r.clear) << what;
    EXPECT_EQ(r.at_end, 1) << what;
    EXPECT_THAT(r.unclear, HasSubstr("the strongest source is at or beyond sensor B")) << what;
    EXPECT_EQ(r.method_note.find("nothing stands out"), std::string::npos) << what;
  }
}

// The end zone follows the velocities' uncertainty: a leak 4 m from B on a 120 m pipe is a
// clear place when the velocity is taken as exact, and "at or beyond sensor B" when it may be
// 10 % off, with the ± of that result reaching the leak. Summary and JSON say so.
TEST(PipeEnds, TheEndZoneWidensWithTheVelocityUncertainty) {
  EndScene e;
  e.sections = {SimSection{120.0, 1250.0}};
  e.leak_position = 116.0;
  e.snr_db = 6.0;
  e.seed = 31;
  const Recording rec = recording_of(render_end_scene(e, kRate, 25 + 4 * kBlockLen));
  const LanguageTable lang;
  CorrelateState state;
  for (const char* method : {"plain", "auto"}) {
    CorrelateSetup exact = setup_of(e, method, 0.0);
    exact.velocity_uncertainty = 0.0;
    const CorrelateResult sure = run_correlation(state, rec, exact, lang);
    ASSERT_TRUE(sure.pipe && sure.pipe->leak_a) << method;
    EXPECT_TRUE(sure.clear) << method << ": " << sure.unclear;
    EXPECT_NEAR(*sure.pipe->leak_a, 116.0, 1.2) << method;
    CorrelateSetup loose = setup_of(e, method, 0.0);
    loose.velocity_uncertainty = 0.10;
    const CorrelateResult end = run_correlation(state, rec, loose, lang);
    EXPECT_EQ(end.at_end, 1) << method << ": " << end.method_note;
    ASSERT_TRUE(end.pipe && end.pipe->leak_a && end.pipe->leak_plus_minus) << method;
    EXPECT_EQ(*end.pipe->leak_a, 120.0) << method;
    EXPECT_GE(*end.pipe->leak_plus_minus, 4.0) << method;
    std::ostringstream summary, json;
    write_summary(summary, end, 0);
    write_json(json, end);
    EXPECT_THAT(summary.str(), HasSubstr("Result:     the strongest source is at or beyond sensor B")) << method;
    EXPECT_THAT(summary.str(), HasSubstr("Leak at:    at or beyond sensor B: 120,00 m from A")) << method;
    EXPECT_THAT(json.str(), HasSubstr("\"at_end\": \"B\"")) << method;
    std::ostringstream inside;
    write_json(inside, sure);
    EXPECT_THAT(inside.str(), HasSubstr("\"at_end\": null")) << method;
  }
}

}  // namespace
}  // namespace tessaran::test
