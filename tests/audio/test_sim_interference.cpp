// The interferences of the simulated sensors: the wall loss of a plastic pipe, hum lines at
// both sensors, a noise source beyond sensor B, and the keys that configure them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "audio/sim/interference.h"
#include "base/profile.h"

namespace tessaran {
namespace {

constexpr double kRate = 6000.0;

// Power of x around f (±width Hz), from a plain DFT over the whole signal.
double band_power(const std::vector<std::int16_t>& x, double f, double width) {
  const double n = static_cast<double>(x.size());
  double sum = 0.0;
  for (double g = f - width; g <= f + width; g += kRate / n) {
    std::complex<double> acc = 0.0;
    for (std::size_t t = 0; t < x.size(); ++t)
      acc += static_cast<double>(x[t]) * std::polar(1.0, -2.0 * std::numbers::pi * g * static_cast<double>(t) / kRate);
    sum += std::norm(acc);
  }
  return sum;
}

double rms(const std::vector<std::int16_t>& x) {
  double sum = 0.0;
  for (std::int16_t v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

// Lag (samples) at which b best matches a: b(t) ≈ a(t − lag).
long best_lag(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, long max_lag) {
  long best = 0;
  double best_value = -1e300;
  const long n = static_cast<long>(a.size());
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    double s = 0.0;
    for (long t = std::max(0L, lag); t < std::min(n, n + lag); ++t) s += static_cast<double>(a[t - lag]) * b[t];
    if (s > best_value) best_value = s, best = lag;
  }
  return best;
}

SimConfig quiet() {
  SimConfig c;
  c.snr_db = 90.0;  // no sensor noise to speak of
  return c;
}

TEST(WallLoss, TheFartherSensorLosesTheHighFrequencies) {
  SimConfig c = plastic_pipe_profile();
  c.snr_db = 90.0;
  c.leak_position = 10.0;  // A 10 m, B 60 m away: B hears it (60 − 10)/450 s later
  const SensorRecording r = render_recording(c, kRate, 60000, 1);
  const double dt = 50.0 / 450.0;
  // Amplitude exp(−π·f·η·t): power ratio B/A at f is exp(−2π·f·η·Δt).
  for (double f : {40.0, 100.0}) {
    const double expected_db = 10.0 * std::log10(std::exp(-2.0 * std::numbers::pi * f * c.loss_factor * dt));
    const double got_db = 10.0 * std::log10(band_power(r.b, f, 2.0) / band_power(r.a, f, 2.0));
    EXPECT_NEAR(got_db, expected_db, 2.5) << f << " Hz";
  }
  // The leak keeps its level as the RMS over both sensors.
  EXPECT_NEAR(std::sqrt((rms(r.a) * rms(r.a) + rms(r.b) * rms(r.b)) / 2.0), c.level, 0.1 * c.level);
}

TEST(HumLines, SameAtBothSensorsWeakerWithEveryHarmonic) {
  SimConfig c = quiet();
  c.level = 0.01;
  c.hum_level = 3000.0;
  c.hum_harmonics = 3;
  const SensorRecording r = render_recording(c, kRate, 6000, 1);  // exactly 50 periods
  for (int h = 1; h <= 4; ++h) {
    // One DFT bin holds the line: amplitude 2·|X| / N.
    const double amplitude = 2.0 * std::sqrt(band_power(r.a, 50.0 * h, 0.0)) / 6000.0;
    EXPECT_NEAR(amplitude, h <= 3 ? 3000.0 / h : 0.0, 5.0) << "harmonic " << h;
  }
  int differ = 0;
  for (std::size_t t = 0; t < r.a.size(); ++t) differ += std::abs(r.a[t] - r.b[t]) > 3;
  EXPECT_EQ(differ, 0) << "the hum is the same sine at both sensors";
}

TEST(OutsideSource, ReachesBFirstByThePipesTravelTime) {
  SimConfig c = quiet();
  c.level = 0.01;
  c.outside_level = 2000.0;
  c.outside_band_low = 300.0;
  c.outside_band_high = 900.0;
  for (bool exact : {false, true}) {
    c.exact_delays = exact;
    const SensorRecording r = render_recording(c, kRate, 8000, 1);
    // 120 m at 1250 m/s: A hears it 96 ms = 576 samples after B.
    EXPECT_EQ(best_lag(r.b, r.a, 700), 576) << exact;
    EXPECT_NEAR(rms(r.b), 2000.0, 100.0) << exact;
  }
}

TEST(SimConfigKeys, InterferencesFromTheProfile) {
  const SimConfig c = read_sim_config(ProfileFile::from_text(
      "[Hum]\nLevel=500\nHarmonics=5\n[Outside]\nLevel=800\nDistance=12,5\nBandLow=50\nBandHigh=250\n"
      "[Pipe]\nLossFactor=0.06\n"));
  EXPECT_EQ(c.hum_harmonics, 5);
  EXPECT_EQ(c.outside_level, 800.0);
  EXPECT_EQ(c.outside_distance, 12.5);
  EXPECT_EQ(c.outside_band_low, 50.0);
  EXPECT_EQ(c.outside_band_high, 250.0);
  EXPECT_EQ(c.loss_factor, 0.06);

  const SimConfig bad = read_sim_config(ProfileFile::from_text(
      "[Hum]\nHarmonics=0\n[Outside]\nLevel=-3\nBandLow=400\nBandHigh=100\n[Pipe]\nLossFactor=x\n"));
  const SimConfig defaults;
  EXPECT_EQ(bad.hum_harmonics, 1);
  EXPECT_EQ(bad.outside_level, 0.0);
  EXPECT_EQ(bad.outside_band_low, defaults.outside_band_low);
  EXPECT_EQ(bad.outside_band_high, defaults.outside_band_high);
  EXPECT_EQ(bad.loss_factor, 0.0);
}

}  // namespace
}  // namespace tessaran
