#pragma once
// What makes the simulated sensors hard to correlate, as in the field: mains hum with its
// harmonics at both sensors, a noise source beyond sensor B (a pump, traffic), and pipes whose
// walls damp the high frequencies strongly (plastic), with travel times to the fraction of a
// sample. Also a renderer of whole recordings for tests and benchmarks (no audio device).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_config.h"

namespace tessaran {

// One noise heard at sensor A after t_a and at sensor B after t_b seconds, each through its own
// short linear-phase filter: the fractional part of the delay, and the wall loss
// exp(−π·f·η·t) (η·t summed over the path equals η·x/c of the description in sim_config.h).
// Only the difference of the delays and of the damping tells the sensors apart; a delay shared
// by both is left out.
class PipeNoiseSource : public SceneSource {
 public:
  PipeNoiseSource(BandNoise noise, double t_a, double t_b, double loss_factor, double sample_rate);
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override;

 private:
  struct Path {
    long offset = 0;           // ring index of the first tap at frame 0
    std::vector<float> taps;  // applied to ring samples offset + t − j
  };
  Path make_path(double t, double loss_factor, double sample_rate, long longest) const;
  float hear(const Path& p, std::int64_t t) const;

  BandNoise noise_;
  int tap_count_ = 0;
  Path a_, b_;
  std::vector<float> ring_;
  std::size_t mask_ = 0;
  std::int64_t generated_ = 0;
};

// Hum lines at h · frequency for h = 1 … harmonics, amplitude level / h, the same at both
// sensors (hum picked up by both sensor cables from the same mains).
class HarmonicHumSource : public SceneSource {
 public:
  HarmonicHumSource(double level, double frequency, int harmonics, double sample_rate);
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override;

 private:
  double level_, step_;
  int harmonics_;
};

// Share of a band noise's power (Butterworth band as BandNoise makes it) that is left after
// the wall loss over travel time t: ∫|band|²·exp(−2π·f·η·t) df / ∫|band|² df.
double damped_power_share(double band_low, double band_high, double loss_factor, double t,
                          double sample_rate);

// The leak as SensorScene adds it: whole-sample delays through DelayedNoiseSource unless the
// pipe damps or exact delays are asked for. With damping, the leak noise keeps `level` as the
// RMS over both sensors.
std::unique_ptr<SceneSource> make_leak_source(const SimConfig& config, double sample_rate,
                                              std::uint64_t seed);
// The hum: HumSource for a single line, HarmonicHumSource for more. Nothing without a level.
std::unique_ptr<SceneSource> make_hum_source(const SimConfig& config, double sample_rate);
// The noise source beyond sensor B, when outside_level > 0; it keeps that RMS at sensor B.
std::unique_ptr<SceneSource> make_outside_source(const SimConfig& config, double sample_rate,
                                                 std::uint64_t seed);

// A plastic (MDPE) service pipe: 70 m at 450 m/s, wide-band leak noise of which the wall
// loss η = 0.06 leaves mostly the band below about 200 Hz, travel times exact.
SimConfig plastic_pipe_profile();

// A recording of both sensors as the sound card would deliver it (16-bit, rounded, clipped).
struct SensorRecording {
  std::vector<std::int16_t> a;
  std::vector<std::int16_t> b;
};
// Both sensors of a scene, `frames` long, as 16-bit samples.
SensorRecording render_scene(SensorScene& scene, std::size_t frames);
SensorRecording render_recording(const SimConfig& config, double sample_rate, std::size_t frames,
                                 std::uint64_t stream_seed);

}  // namespace tessaran
