#pragma once
// Recordings of what happens at a pipe's ends, for the tests and benchmarks of the results at
// an end: a leak anywhere along the pipe's line — inside, next to a sensor, or beyond one
// (outside the sensors) — or none; a pump beyond a sensor; mains hum; sensor B of another make
// (a resonance, a high-pass, less gain), which makes the cross-spectrum's phase uneven. The
// recordings keep within 16 bits: the sensor noise sets the scale and the sources follow the
// SNR.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "audio/sim/interference.h"
#include "audio/sim/sensor_scene.h"

namespace tessaran {

struct EndScene {
  std::vector<SimSection> sections = std::vector<SimSection>(1);  // the real pipe, from A
  double loss_factor = 0.0;               // of the wall (sim_config.h)
  std::optional<double> leak_position;    // m from A; below 0 beyond A, above the length beyond B
  double band_low = 300.0, band_high = 900.0;  // Hz, of the leak noise
  double noise_rms = 1500.0;              // each sensor's own noise, raw 16-bit units
  double snr_db = 0.0;                    // leak noise (as heard at the sensors) to sensor noise
  double hum_level = 0.0;                 // amplitude of the hum's fundamental; 0 none
  int hum_harmonics = 6;
  double pump_snr_db = -99.0;             // pump at sensor B to sensor noise; below −90 none
  double pump_distance = 30.0;            // m beyond sensor B
  double pump_low = 100.0, pump_high = 600.0;
  double other_make_hz = 0.0;             // resonance of sensor B of another make; 0: alike
  std::uint64_t seed = 1;
};

namespace end_scene_detail {

// RBJ biquads in direct form I.
struct Stage {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
  static Stage peaking(double f0, double rate, double q, double gain_db) {
    const double a = std::pow(10.0, gain_db / 40.0), w = 2.0 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w) / a0,
            (1.0 - alpha / a) / a0};
  }
  static Stage highpass(double f0, double rate, double q) {
    const double w = 2.0 * std::numbers::pi * f0 / rate, alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w), a0 = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
  }
};

// A source heard through sensor B of another make: a resonance 12 dB high (Q 3), a
// high-pass at 120 Hz and 15 dB less gain on B; A as it is.
class OtherMakeB : public SceneSource {
 public:
  OtherMakeB(std::unique_ptr<SceneSource> inner, double resonance_hz, double rate)
      : inner_(std::move(inner)),
        stages_{Stage::peaking(resonance_hz, rate, 3.0, 12.0), Stage::highpass(120.0, rate, 0.707)} {}
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override {
    a_.assign(n, 0.0f);
    b_.assign(n, 0.0f);
    inner_->add(first_frame, a_.data(), b_.data(), n);
    const double gain = std::pow(10.0, -15.0 / 20.0);
    for (std::size_t i = 0; i < n; ++i) {
      double v = b_[i];
      for (Stage& s : stages_) v = s.step(v);
      a[i] += a_[i];
      b[i] += static_cast<float>(gain * v);
    }
  }

 private:
  std::unique_ptr<SceneSource> inner_;
  std::vector<Stage> stages_;
  std::vector<float> a_, b_;
};

inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A band noise at `position` (m from A, also beyond either sensor) whose RMS, after the wall
// loss, is `rms` at the nearer sensor.
inline std::unique_ptr<SceneSource> pipe_noise(const EndScene& e, double position, double low, double high,
                                               double rms, double rate, std::uint64_t seed) {
  double length = 0.0;
  for (const SimSection& s : e.sections) length += s.length;
  const double t_a = travel_time(e.sections, 0.0, position);
  const double t_b = travel_time(e.sections, position, length);
  const double share = damped_power_share(low, high, e.loss_factor, std::min(std::fabs(t_a), std::fabs(t_b)), rate);
  const double source_rms = share > 0.0 ? rms / std::sqrt(share) : 0.0;
  return std::make_unique<PipeNoiseSource>(BandNoise(low, high, rate, source_rms, seed), std::fabs(t_a),
                                           std::fabs(t_b), e.loss_factor, rate);
}

}  // namespace end_scene_detail

// The recording of both sensors, `frames` long, as the sound card delivers it.
inline SensorRecording render_end_scene(const EndScene& e, double rate, std::size_t frames) {
  using namespace end_scene_detail;
  double length = 0.0;
  for (const SimSection& s : e.sections) length += s.length;
  SensorScene scene;
  const auto heard = [&](std::unique_ptr<SceneSource> source) -> std::unique_ptr<SceneSource> {
    if (e.other_make_hz > 0.0) return std::make_unique<OtherMakeB>(std::move(source), e.other_make_hz, rate);
    return source;
  };
  const std::uint64_t seed = mix(e.seed);
  if (e.leak_position) {
    const double rms = e.noise_rms * std::pow(10.0, e.snr_db / 20.0);
    scene.add_source(heard(pipe_noise(e, *e.leak_position, e.band_low, e.band_high, rms, rate, mix(seed + 1))));
  }
  if (e.pump_snr_db > -90.0) {
    const double rms = e.noise_rms * std::pow(10.0, e.pump_snr_db / 20.0);
    scene.add_source(heard(pipe_noise(e, length + e.pump_distance, e.pump_low, e.pump_high, rms, rate, mix(seed + 2))));
  }
  scene.add_source(std::make_unique<SensorNoiseSource>(e.noise_rms, mix(seed + 3)));
  if (e.hum_level > 0.0)
    scene.add_source(std::make_unique<HarmonicHumSource>(e.hum_level, 50.0, e.hum_harmonics, rate));
  return render_scene(scene, frames);
}

}  // namespace tessaran
