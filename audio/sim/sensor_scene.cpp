#include "audio/sim/sensor_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/sim/interference.h"

namespace tessaran {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Butterworth 4th order as two sections.
constexpr double kButterworthQ[2] = {0.54119610014619698, 1.3065629648763766};

void put_sample(std::uint8_t* out, float v, bool sixteen) {
  const long s = std::lround(std::clamp(static_cast<double>(v), -32768.0, 32767.0));
  if (sixteen) {
    out[0] = static_cast<std::uint8_t>(s & 0xFF);
    out[1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
  } else {
    out[0] = static_cast<std::uint8_t>(std::clamp<long>(((s + 32768) + 128) >> 8, 0, 255));
  }
}

}  // namespace

GaussianNoise::GaussianNoise(std::uint64_t seed) {
  for (auto& s : s_) s = splitmix64(seed);
}

std::uint64_t GaussianNoise::next_bits() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double GaussianNoise::uniform() { return (static_cast<double>(next_bits() >> 11) + 1.0) * 0x1.0p-53; }

double GaussianNoise::next() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  const double r = std::sqrt(-2.0 * std::log(uniform()));
  const double phi = 2.0 * std::numbers::pi * uniform();
  spare_ = r * std::sin(phi);
  has_spare_ = true;
  return r * std::cos(phi);
}

Biquad Biquad::lowpass(double cutoff, double sample_rate, double q) {
  const double w = 2.0 * std::numbers::pi * cutoff / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
  Biquad f;
  f.b0_ = (1.0 - c) / 2.0 / a0;
  f.b1_ = (1.0 - c) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * c / a0;
  f.a2_ = (1.0 - alpha) / a0;
  return f;
}

Biquad Biquad::highpass(double cutoff, double sample_rate, double q) {
  const double w = 2.0 * std::numbers::pi * cutoff / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
  Biquad f;
  f.b0_ = (1.0 + c) / 2.0 / a0;
  f.b1_ = -(1.0 + c) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * c / a0;
  f.a2_ = (1.0 - alpha) / a0;
  return f;
}

double Biquad::step(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

BandNoise::BandNoise(double low, double high, double sample_rate, double rms, std::uint64_t seed)
    : white_(seed) {
  const double nyquist = sample_rate / 2.0;
  // Edges outside (0, Nyquist) leave that side of the band open.
  if (low > 0.0 && low < 0.98 * nyquist)
    for (double q : kButterworthQ) stages_.push_back(Biquad::highpass(low, sample_rate, q));
  if (high > 0.0 && high < 0.98 * nyquist)
    for (double q : kButterworthQ) stages_.push_back(Biquad::lowpass(high, sample_rate, q));
  // Scale by the filter's noise gain, the root of its impulse response's energy.
  std::vector<Biquad> probe = stages_;
  double energy = 0.0;
  for (int i = 0; i < 1 << 15; ++i) {
    double y = i == 0 ? 1.0 : 0.0;
    for (Biquad& s : probe) y = s.step(y);
    energy += y * y;
  }
  gain_ = energy > 0.0 ? rms / std::sqrt(energy) : 0.0;
}

double BandNoise::filter(double x) {
  for (Biquad& s : stages_) x = s.step(x);
  return x;
}

double BandNoise::next() { return gain_ * filter(white_.next()); }

DelayedNoiseSource::DelayedNoiseSource(BandNoise noise, long delay_a, long delay_b, double gain_a, double gain_b)
    : noise_(std::move(noise)), gain_a_(gain_a), gain_b_(gain_b) {
  // Only the difference of the delays matters for a stationary source: frame t of A hears ring
  // sample t + offset_a, so B(t) = A(t - (delay_b - delay_a)).
  const long longest = std::max(delay_a, delay_b);
  offset_a_ = longest - delay_a;
  offset_b_ = longest - delay_b;
  std::size_t size = 1;
  while (size < SensorScene::kChunk + static_cast<std::size_t>(std::labs(delay_a - delay_b)) + 1) size <<= 1;
  ring_.assign(size, 0.0f);
  mask_ = size - 1;
}

void DelayedNoiseSource::add(std::int64_t first_frame, float* a, float* b, std::size_t n) {
  const std::int64_t needed = first_frame + static_cast<std::int64_t>(n) + std::max(offset_a_, offset_b_);
  for (; generated_ < needed; ++generated_)
    ring_[static_cast<std::size_t>(generated_) & mask_] = static_cast<float>(noise_.next());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t t = first_frame + static_cast<std::int64_t>(i);
    a[i] += static_cast<float>(gain_a_ * at(t + offset_a_));
    b[i] += static_cast<float>(gain_b_ * at(t + offset_b_));
  }
}

SensorNoiseSource::SensorNoiseSource(double rms, std::uint64_t seed)
    : rms_(rms), noise_a_(seed ^ 0xA5A5A5A5A5A5A5A5ull), noise_b_(seed ^ 0x5A5A5A5A5A5A5A5Aull) {}

void SensorNoiseSource::add(std::int64_t, float* a, float* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    a[i] += static_cast<float>(rms_ * noise_a_.next());
    b[i] += static_cast<float>(rms_ * noise_b_.next());
  }
}

HumSource::HumSource(double amplitude, double frequency, double sample_rate)
    : amplitude_(amplitude), step_(2.0 * std::numbers::pi * frequency / sample_rate) {}

void HumSource::add(std::int64_t first_frame, float* a, float* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double v = amplitude_ * std::sin(step_ * static_cast<double>(first_frame + static_cast<std::int64_t>(i)));
    a[i] += static_cast<float>(v);
    b[i] += static_cast<float>(v);
  }
}

LeakDelays leak_delays(const SimConfig& config, double sample_rate) {
  const double length = total_length(config);
  const double leak = std::clamp(config.leak_position, 0.0, length);
  LeakDelays d;
  d.a = std::lround(travel_time(config.sections, 0.0, leak) * sample_rate);
  d.b = std::lround(travel_time(config.sections, leak, length) * sample_rate);
  return d;
}

SensorScene::SensorScene(const SimConfig& config, double sample_rate, std::uint64_t stream_seed) {
  std::uint64_t seed = config.seed ^ (stream_seed * 0x9E3779B97F4A7C15ull);
  add_source(make_leak_source(config, sample_rate, splitmix64(seed)));
  const double noise_rms = config.level / std::pow(10.0, config.snr_db / 20.0);
  if (noise_rms > 0.0) add_source(std::make_unique<SensorNoiseSource>(noise_rms, splitmix64(seed)));
  if (auto hum = make_hum_source(config, sample_rate)) add_source(std::move(hum));
  if (auto outside = make_outside_source(config, sample_rate, splitmix64(seed))) add_source(std::move(outside));
}

void SensorScene::mix(std::size_t n) {
  std::fill_n(a_.begin(), n, 0.0f);
  std::fill_n(b_.begin(), n, 0.0f);
  for (auto& s : sources_) s->add(frame_, a_.data(), b_.data(), n);
  frame_ += static_cast<std::int64_t>(n);
}

void SensorScene::render(std::uint8_t* out, std::size_t frames, const WAVEFORMATEX& format) {
  const bool sixteen = format.wBitsPerSample == 16;
  const std::size_t sample = sixteen ? 2 : 1;
  const bool stereo = format.nChannels >= 2;
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunk);
    mix(n);
    for (std::size_t i = 0; i < n; ++i) {
      put_sample(out, a_[i], sixteen);
      out += sample;
      if (stereo) {
        put_sample(out, b_[i], sixteen);
        out += sample;
      }
    }
    frames -= n;
  }
}

void SensorScene::skip(std::size_t frames) {
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunk);
    mix(n);
    frames -= n;
  }
}

}  // namespace tessaran
