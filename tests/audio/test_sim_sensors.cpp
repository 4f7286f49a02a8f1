// The simulated sensors: the delay the pipe gives between A and B, levels, the configuration
// file, and the real-time clock.
#include <cmath>

#include "audio/sim/sim_config.h"
#include "audio_fixture.h"
#include "base/profile.h"

namespace audio_test {
namespace {

struct Recording {
  std::vector<double> a, b;
};

// Records `seconds` from the simulated pair as the correlator does (16 bit, stereo, split).
Recording record(const SimConfig& config, double seconds, std::uint16_t rate = 6000) {
  SimPlatform sim(config);
  ManualQueue main;
  TAudio audio(sim, main);
  Recording r;
  audio.OnRecord = [&](TRecorder&, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t size) {
    for (std::size_t i = 0; i < size / 2u; ++i) {
      r.a.push_back(s16(LP, i));
      r.b.push_back(s16(RP, i));
    }
  };
  audio.Recorder().SetBitsPerSample(TBPS::_16);
  audio.Recorder().SetChannels(TChannels::Stereo);
  audio.Recorder().SetSampleRate(rate);
  audio.Recorder().SetSplitChannels(true);
  EXPECT_TRUE(audio.Recorder().Start());
  while (r.a.size() < seconds * rate && sim.complete_next_buffer()) main.drain();
  EXPECT_TRUE(audio.Recorder().Stop());
  return r;
}

// Normalised cross-correlation of B against A at a lag (B(t) ~ A(t - lag)).
double correlation(const Recording& r, long lag) {
  double ab = 0, aa = 0, bb = 0;
  const long n = static_cast<long>(r.a.size());
  for (long t = std::max(0L, lag); t < std::min(n, n + lag); ++t) {
    ab += r.a[t - lag] * r.b[t];
    aa += r.a[t - lag] * r.a[t - lag];
    bb += r.b[t] * r.b[t];
  }
  return ab / std::sqrt(aa * bb);
}

long peak_lag(const Recording& r, long max_lag) {
  long best = 0;
  double best_value = -2.0;
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    const double c = correlation(r, lag);
    if (c > best_value) best_value = c, best = lag;
  }
  return best;
}

SimConfig pipe(std::vector<SimSection> sections, double leak) {
  SimConfig c;
  c.sections = std::move(sections);
  c.leak_position = leak;
  return c;
}

TEST(SimulatedSensors, TenSecondsFromThePairShowTheLagOfThePipeInTheirCrossCorrelation) {
  SimConfig hum = pipe({{120, 1250}}, 41.5);
  hum.hum_level = 500;
  const struct {
    const char* what;
    SimConfig config;
  } cases[] = {
      {"the default pipe", SimConfig{}},
      {"leak nearer to B", pipe({{120, 1250}}, 100.0)},
      {"steel then plastic", pipe({{60, 1300}, {40, 450}}, 30.0)},
      {"with mains hum", hum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double lag = leak_lag_seconds(c.config) * 6000;
    const Recording r = record(c.config, 10.0);
    ASSERT_GE(r.a.size(), 60000u);
    EXPECT_NEAR(static_cast<double>(peak_lag(r, 600)), lag, 1.0);
  }
  EXPECT_NEAR(leak_lag_seconds(SimConfig{}), (78.5 - 41.5) / 1250, 1e-12);
}

TEST(SimulatedSensors, SensorNoiseFollowsTheSignalToNoiseRatio) {
  const struct {
    double snr_db, rms, coherence;  // coherence at the lag: S / (S + N)
  } cases[] = {{0, 2000 * std::sqrt(2.0), 0.5}, {10, 2000 * std::sqrt(1.1), 1 / 1.1}, {100, 2000, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snr_db);
    SimConfig config;
    config.snr_db = c.snr_db;
    const Recording r = record(config, 3.0);
    double sum = 0;
    for (double v : r.a) sum += v * v;
    EXPECT_NEAR(std::sqrt(sum / r.a.size()), c.rms, 0.05 * c.rms);
    const long lag = std::lround(leak_lag_seconds(config) * 6000);
    EXPECT_NEAR(correlation(r, lag), c.coherence, 0.03);
  }
}

TEST(SimulatedSensors, HumAloneIsTheSameSineAtBothSensors) {
  SimConfig config;
  config.level = 0;
  config.hum_level = 1000;
  const Recording r = record(config, 0.5, 8000);
  for (std::size_t t = 0; t < 4000; ++t) {
    const double expected = 1000 * std::sin(2 * M_PI * 50 * static_cast<double>(t) / 8000);
    ASSERT_NEAR(r.a[t], expected, 0.51) << t;
    ASSERT_EQ(r.a[t], r.b[t]) << t;
  }
}

TEST(SimulatedSensors, SameSeedGivesTheSameSignalsAndEveryRecordingDiffers) {
  const Recording first = record(SimConfig{}, 0.5), again = record(SimConfig{}, 0.5);
  EXPECT_EQ(first.a, again.a);
  SimConfig other;
  other.seed = 2;
  EXPECT_NE(record(other, 0.5).a, first.a);
}

TEST(SimulatedSensors, TravelTimeSumsTheSectionsAndGoesOnBeyondTheEnds) {
  const std::vector<SimSection> sections = {{100, 1000}, {50, 500}};
  const struct {
    double from, to, seconds;
  } cases[] = {{0, 100, 0.1}, {0, 150, 0.2}, {120, 50, 0.09}, {-10, 0, 0.01}, {140, 160, 0.04}, {-10, 160, 0.23}};
  for (const auto& c : cases) EXPECT_NEAR(travel_time(sections, c.from, c.to), c.seconds, 1e-12) << c.from << ".." << c.to;
}

TEST(SimulatedSensors, ConfigurationFileSetsThePipeAndTheNoiseAndKeepsDefaultsForTheRest) {
  const SimConfig c = read_sim_config(ProfileFile::from_text(
      "[Pipe]\r\nSections=3\r\nLength1=50,5\r\nVelocity1=1250\r\nLength2=30\r\nVelocity2=abc\r\n"
      "Length3=20\r\nVelocity3=400.5\r\n[Leak]\r\nPosition=20,25\r\nBandLow=900\r\nBandHigh=300\r\n"
      "SNR=-3\r\nLevel=1500\r\n[Hum]\r\nLevel=250\r\n[Noise]\r\nSeed=42\r\n"));
  ASSERT_EQ(c.sections.size(), 2u);  // the section without a velocity is left out
  EXPECT_DOUBLE_EQ(c.sections[0].length, 50.5);
  EXPECT_DOUBLE_EQ(c.sections[1].velocity, 400.5);
  EXPECT_DOUBLE_EQ(c.leak_position, 20.25);
  EXPECT_DOUBLE_EQ(c.band_low, 300);  // a reversed band falls back to the default band
  EXPECT_DOUBLE_EQ(c.band_high, 900);
  EXPECT_DOUBLE_EQ(c.snr_db, -3);
  EXPECT_DOUBLE_EQ(c.level, 1500);
  EXPECT_DOUBLE_EQ(c.hum_level, 250);
  EXPECT_DOUBLE_EQ(c.hum_frequency, 50);
  EXPECT_EQ(c.seed, 42u);

  const SimConfig missing = load_sim_config("/nonexistent/simulation.ini");
  EXPECT_EQ(missing.sections.size(), 1u);
  EXPECT_DOUBLE_EQ(missing.leak_position, 41.5);
}

TEST(SimulatedSensors, ShippedConfigurationIsTheDocumentedDefaultPipe) {
  const auto ini = std::filesystem::path(TESSARAN_SOURCE_DIR) / "program_folder" / "config" / "simulation.ini";
  ASSERT_TRUE(std::filesystem::exists(ini)) << ini;
  const SimConfig c = load_sim_config(ini), d;
  ASSERT_EQ(c.sections.size(), 1u);
  EXPECT_DOUBLE_EQ(c.sections[0].length, d.sections[0].length);
  EXPECT_DOUBLE_EQ(c.sections[0].velocity, d.sections[0].velocity);
  EXPECT_DOUBLE_EQ(c.leak_position, d.leak_position);
  EXPECT_DOUBLE_EQ(c.band_low, d.band_low);
  EXPECT_DOUBLE_EQ(c.band_high, d.band_high);
  EXPECT_DOUBLE_EQ(c.snr_db, d.snr_db);
  EXPECT_DOUBLE_EQ(c.level, d.level);
}

TEST(SimulatedSensors, RealTimeModeDeliversThroughItsServiceThread) {
  SimPlatform sim(SimConfig{}, SimMode::real_time);
  ManualQueue main;
  TAudio audio(sim, main);
  std::atomic<int> buffers{0};
  audio.OnRecord = [&](TRecorder&, std::uint8_t*, std::uint8_t*, std::uint16_t) { ++buffers; };
  audio.Recorder().SetSampleRate(8000);
  audio.Recorder().SetNoSamples(200);  // 25 ms per buffer
  ASSERT_TRUE(audio.Recorder().Start());
  for (int i = 0; i < 400 && buffers < 10; ++i) main.process_messages(std::chrono::milliseconds(50));
  EXPECT_TRUE(audio.Recorder().Stop());
  EXPECT_GE(buffers.load(), 10);  // more than the ring holds: requests went back and forth
}

}  // namespace
}  // namespace audio_test
