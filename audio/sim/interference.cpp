#include "audio/sim/interference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/platform/wave_types.h"

namespace tessaran {

namespace {

constexpr double kPi = std::numbers::pi;
// Points of the frequency grid the path filters are sampled on (far longer than a filter).
constexpr int kGridPoints = 2048;
constexpr int kMinTaps = 63;
constexpr int kMaxTaps = 255;

// Odd number of taps that holds the damping's impulse response (a Cauchy pulse of half-width
// a·fs/2π samples for the amplitude exp(−a·f)) to about four half-widths on each side.
int taps_for(double damping, double sample_rate) {
  const double half_width = damping * sample_rate / (2.0 * kPi);
  const int taps = kMinTaps + 2 * static_cast<int>(std::ceil(4.0 * half_width));
  return std::min(taps, kMaxTaps) | 1;
}

// Blackman window over |u| ≤ half.
double blackman(double u, double half) {
  if (std::fabs(u) > half) return 0.0;
  const double x = kPi * (u / half + 1.0);  // 0 … 2π
  return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
}

}  // namespace

PipeNoiseSource::PipeNoiseSource(BandNoise noise, double t_a, double t_b, double loss_factor,
                                 double sample_rate)
    : noise_(std::move(noise)) {
  const double longest = std::max(t_a, t_b);
  tap_count_ = taps_for(kPi * loss_factor * longest, sample_rate);
  const long whole = std::lround(longest * sample_rate);
  a_ = make_path(t_a, loss_factor, sample_rate, whole);
  b_ = make_path(t_b, loss_factor, sample_rate, whole);
  const long reach = std::max(a_.offset, b_.offset) + tap_count_;
  std::size_t size = 1;
  while (size < SensorScene::kChunk + static_cast<std::size_t>(reach) + 1) size <<= 1;
  ring_.assign(size, 0.0f);
  mask_ = size - 1;
}

PipeNoiseSource::Path PipeNoiseSource::make_path(double t, double loss_factor, double sample_rate,
                                                 long longest) const {
  const double delay = t * sample_rate;
  const long whole = std::lround(delay);
  const double frac = delay - static_cast<double>(whole);
  const double damping = kPi * loss_factor * t;  // amplitude exp(−damping · f)
  const int centre = (tap_count_ - 1) / 2;
  Path p;
  // Ring sample offset + t − j is heard at frame t through tap j: the longer path reads older
  // samples, and no index falls below t. The shared part of the delays is dropped.
  p.offset = longest - whole + tap_count_ - 1;
  p.taps.resize(static_cast<std::size_t>(tap_count_));
  for (int j = 0; j < tap_count_; ++j) {
    const double u = j - centre - frac;
    // Zero-phase damping times a pure fractional delay, from the frequency grid.
    double sum = 1.0;  // f = 0
    for (int m = 1; m <= kGridPoints / 2; ++m) {
      const double f = m * sample_rate / kGridPoints;
      const double weight = m == kGridPoints / 2 ? 1.0 : 2.0;
      sum += weight * std::exp(-damping * f) * std::cos(2.0 * kPi * m * u / kGridPoints);
    }
    p.taps[static_cast<std::size_t>(j)] =
        static_cast<float>(sum / kGridPoints * blackman(u, centre + 1.0));
  }
  return p;
}

float PipeNoiseSource::hear(const Path& p, std::int64_t t) const {
  double y = 0.0;
  const std::int64_t base = t + p.offset;
  for (std::size_t j = 0; j < p.taps.size(); ++j) {
    y += p.taps[j] * ring_[static_cast<std::size_t>(base - static_cast<std::int64_t>(j)) & mask_];
  }
  return static_cast<float>(y);
}

void PipeNoiseSource::add(std::int64_t first_frame, float* a, float* b, std::size_t n) {
  const std::int64_t needed = first_frame + static_cast<std::int64_t>(n) + std::max(a_.offset, b_.offset);
  for (; generated_ < needed; ++generated_)
    ring_[static_cast<std::size_t>(generated_) & mask_] = static_cast<float>(noise_.next());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t t = first_frame + static_cast<std::int64_t>(i);
    a[i] += hear(a_, t);
    b[i] += hear(b_, t);
  }
}

HarmonicHumSource::HarmonicHumSource(double level, double frequency, int harmonics, double sample_rate)
    : level_(level), step_(2.0 * kPi * frequency / sample_rate), harmonics_(harmonics) {}

void HarmonicHumSource::add(std::int64_t first_frame, float* a, float* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = step_ * static_cast<double>(first_frame + static_cast<std::int64_t>(i));
    double v = 0.0;
    for (int h = 1; h <= harmonics_; ++h) {
      if (h * step_ < kPi) v += level_ / h * std::sin(h * phase);  // below half the rate only
    }
    a[i] += static_cast<float>(v);
    b[i] += static_cast<float>(v);
  }
}

double damped_power_share(double band_low, double band_high, double loss_factor, double t,
                          double sample_rate) {
  const double nyquist = sample_rate / 2.0;
  // The band edges as BandNoise applies them: 4th-order Butterworth, open outside (0, 0.98·Nyquist).
  const bool high_pass = band_low > 0.0 && band_low < 0.98 * nyquist;
  const bool low_pass = band_high > 0.0 && band_high < 0.98 * nyquist;
  double all = 0.0, kept = 0.0;
  for (double f = 0.5; f < nyquist; f += 1.0) {
    double g = 1.0;
    if (high_pass) g *= 1.0 / (1.0 + std::pow(band_low / f, 8.0));
    if (low_pass) g *= 1.0 / (1.0 + std::pow(f / band_high, 8.0));
    all += g;
    kept += g * std::exp(-2.0 * kPi * loss_factor * t * f);
  }
  return all > 0.0 ? kept / all : 0.0;
}

namespace {

// A noise source at `position` (m from A, also beyond either sensor) heard through the pipe.
// rms_for(share_a, share_b) gives the source RMS from the power shares left at A and B.
template <typename RmsFor>
std::unique_ptr<SceneSource> pipe_source(const SimConfig& config, double sample_rate,
                                         std::uint64_t seed, double position, double low, double high,
                                         RmsFor rms_for) {
  const double t_a = travel_time(config.sections, 0.0, position);
  const double t_b = travel_time(config.sections, position, total_length(config));
  const double share_a = damped_power_share(low, high, config.loss_factor, t_a, sample_rate);
  const double share_b = damped_power_share(low, high, config.loss_factor, t_b, sample_rate);
  BandNoise noise(low, high, sample_rate, rms_for(share_a, share_b), seed);
  if (config.loss_factor <= 0.0 && !config.exact_delays) {
    return std::make_unique<DelayedNoiseSource>(std::move(noise), std::lround(t_a * sample_rate),
                                                std::lround(t_b * sample_rate));
  }
  return std::make_unique<PipeNoiseSource>(std::move(noise), t_a, t_b, config.loss_factor, sample_rate);
}

}  // namespace

std::unique_ptr<SceneSource> make_leak_source(const SimConfig& config, double sample_rate,
                                              std::uint64_t seed) {
  if (config.loss_factor <= 0.0 && !config.exact_delays) {
    // Exactly the leak the scene always had.
    const LeakDelays d = leak_delays(config, sample_rate);
    return std::make_unique<DelayedNoiseSource>(
        BandNoise(config.band_low, config.band_high, sample_rate, config.level, seed), d.a, d.b);
  }
  const double position = std::clamp(config.leak_position, 0.0, total_length(config));
  return pipe_source(config, sample_rate, seed, position, config.band_low, config.band_high,
                     [&](double share_a, double share_b) {
                       const double mean = (share_a + share_b) / 2.0;
                       return mean > 0.0 ? config.level / std::sqrt(mean) : 0.0;
                     });
}

std::unique_ptr<SceneSource> make_hum_source(const SimConfig& config, double sample_rate) {
  if (!(config.hum_level > 0.0)) return nullptr;
  if (config.hum_harmonics <= 1)
    return std::make_unique<HumSource>(config.hum_level, config.hum_frequency, sample_rate);
  return std::make_unique<HarmonicHumSource>(config.hum_level, config.hum_frequency,
                                             config.hum_harmonics, sample_rate);
}

std::unique_ptr<SceneSource> make_outside_source(const SimConfig& config, double sample_rate,
                                                 std::uint64_t seed) {
  if (!(config.outside_level > 0.0)) return nullptr;
  const double position = total_length(config) + std::max(0.0, config.outside_distance);
  return pipe_source(config, sample_rate, seed, position, config.outside_band_low,
                     config.outside_band_high, [&](double, double share_b) {
                       return share_b > 0.0 ? config.outside_level / std::sqrt(share_b) : 0.0;
                     });
}

SimConfig plastic_pipe_profile() {
  SimConfig c;
  c.sections = {SimSection{70.0, 450.0}};
  c.leak_position = 24.0;
  c.band_low = 10.0;
  c.band_high = 1000.0;
  c.loss_factor = 0.06;
  c.exact_delays = true;
  return c;
}

SensorRecording render_scene(SensorScene& scene, std::size_t frames) {
  WAVEFORMATEX format;
  format.nChannels = 2;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  std::vector<std::uint8_t> bytes(frames * 4);
  scene.render(bytes.data(), frames, format);
  SensorRecording r;
  r.a.resize(frames);
  r.b.resize(frames);
  const auto sample = [&](std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
  };
  for (std::size_t i = 0; i < frames; ++i) {
    r.a[i] = sample(4 * i);
    r.b[i] = sample(4 * i + 2);
  }
  return r;
}

SensorRecording render_recording(const SimConfig& config, double sample_rate, std::size_t frames,
                                 std::uint64_t stream_seed) {
  SensorScene scene(config, sample_rate, stream_seed);
  return render_scene(scene, frames);
}

}  // namespace tessaran
