#pragma once
// The two sensor signals of the simulation, built from sources that each add their share to
// sensor A and sensor B. New kinds of interference are new SceneSource classes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/platform/wave_types.h"
#include "audio/sim/sim_config.h"

namespace tessaran {

// Deterministic Gaussian white noise (xoshiro256** and Box-Muller), the same on every platform.
class GaussianNoise {
 public:
  explicit GaussianNoise(std::uint64_t seed);
  double next();  // mean 0, standard deviation 1

 private:
  std::uint64_t next_bits();
  double uniform();  // (0, 1]
  std::uint64_t s_[4];
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// One second-order section (RBJ audio-EQ form, direct form I).
class Biquad {
 public:
  static Biquad lowpass(double cutoff, double sample_rate, double q);
  static Biquad highpass(double cutoff, double sample_rate, double q);
  double step(double x);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// White noise through a 4th-order Butterworth high-pass at `low` and low-pass at `high`,
// scaled to the given RMS.
class BandNoise {
 public:
  BandNoise(double low, double high, double sample_rate, double rms, std::uint64_t seed);
  double next();

 private:
  double filter(double x);
  GaussianNoise white_;
  std::vector<Biquad> stages_;
  double gain_ = 1.0;
};

class SceneSource {
 public:
  virtual ~SceneSource() = default;
  // Adds this source to frames [first_frame, first_frame + n) of both sensors. Calls come in
  // order without gaps; n is at most SensorScene::kChunk.
  virtual void add(std::int64_t first_frame, float* a, float* b, std::size_t n) = 0;
};

// One noise source on the pipe heard at A after delay_a and at B after delay_b samples: the
// noise is generated once into a ring and both sensors read it at their offsets, so the lag
// between the channels is exact to the sample.
class DelayedNoiseSource : public SceneSource {
 public:
  DelayedNoiseSource(BandNoise noise, long delay_a, long delay_b, double gain_a = 1.0, double gain_b = 1.0);
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override;

 private:
  float at(std::int64_t index) const { return ring_[static_cast<std::size_t>(index) & mask_]; }
  BandNoise noise_;
  long offset_a_, offset_b_;  // index of the ring sample heard at frame 0
  double gain_a_, gain_b_;
  std::vector<float> ring_;
  std::size_t mask_;
  std::int64_t generated_ = 0;
};

// Independent white noise at each sensor (the sensors' own noise).
class SensorNoiseSource : public SceneSource {
 public:
  SensorNoiseSource(double rms, std::uint64_t seed);
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override;

 private:
  double rms_;
  GaussianNoise noise_a_, noise_b_;
};

// Mains hum, the same sine at both sensors.
class HumSource : public SceneSource {
 public:
  HumSource(double amplitude, double frequency, double sample_rate);
  void add(std::int64_t first_frame, float* a, float* b, std::size_t n) override;

 private:
  double amplitude_, step_;
};

// Whole-sample delays of the leak at A and B (travel times rounded to the nearest sample).
struct LeakDelays {
  long a = 0;
  long b = 0;
};
LeakDelays leak_delays(const SimConfig& config, double sample_rate);

class SensorScene {
 public:
  static constexpr std::size_t kChunk = 1024;

  SensorScene() = default;
  // The sources of `config`: the leak, the sensor noise and the hum. stream_seed makes every
  // recording differ while staying reproducible.
  SensorScene(const SimConfig& config, double sample_rate, std::uint64_t stream_seed);
  void add_source(std::unique_ptr<SceneSource> source) { sources_.push_back(std::move(source)); }

  // The next `frames` frames in `format` (left = sensor A, right = sensor B; mono = A).
  void render(std::uint8_t* out, std::size_t frames, const WAVEFORMATEX& format);
  // Lets frames pass that nobody records.
  void skip(std::size_t frames);
  std::int64_t frame() const { return frame_; }

 private:
  void mix(std::size_t n);
  std::vector<std::unique_ptr<SceneSource>> sources_;
  std::int64_t frame_ = 0;
  std::vector<float> a_ = std::vector<float>(kChunk), b_ = std::vector<float>(kChunk);
};

}  // namespace tessaran
