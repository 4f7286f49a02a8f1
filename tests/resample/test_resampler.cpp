// The converter with pure tones: flat passband, alias rejection from the output Nyquist
// frequency, the same (compensated) delay on both channels, and streaming that gives exactly the
// one-shot result.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "resample/resampler.h"

namespace {

using tessaran::Resampler;
using tessaran::resample_all;

constexpr double kOut = 6000;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Interleaved stereo: channel 0 = a·sin(2πft + phase0), channel 1 the same tone delayed by
// `delay1` seconds.
std::vector<float> stereo_tone(double rate, double f, double seconds, double a = 0.5,
                               double delay1 = 0) {
  const auto n = static_cast<std::size_t>(rate * seconds);
  std::vector<float> x(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    x[2 * i] = static_cast<float>(a * std::sin(kTwoPi * f * t + 0.3));
    x[2 * i + 1] = static_cast<float>(a * std::sin(kTwoPi * f * (t - delay1) + 0.3));
  }
  return x;
}

// The frames well inside the signal, away from the filter's start and end transients.
struct Window {
  std::size_t first, last;
};
Window middle(std::size_t frames) { return {frames / 4, frames - frames / 4}; }

// Amplitude of the component at f on one channel, by projection on sin and cos over the window.
double amplitude_at(const std::vector<float>& y, unsigned ch, double f, double rate) {
  const Window w = middle(y.size() / 2);
  double s = 0, c = 0;
  for (std::size_t k = w.first; k < w.last; ++k) {
    s += y[2 * k + ch] * std::sin(kTwoPi * f * k / rate);
    c += y[2 * k + ch] * std::cos(kTwoPi * f * k / rate);
  }
  return 2 * std::hypot(s, c) / static_cast<double>(w.last - w.first);
}

double rms(const std::vector<float>& y, unsigned ch) {
  const Window w = middle(y.size() / 2);
  double e = 0;
  for (std::size_t k = w.first; k < w.last; ++k) e += double(y[2 * k + ch]) * y[2 * k + ch];
  return std::sqrt(e / static_cast<double>(w.last - w.first));
}

double db(double ratio) { return 20 * std::log10(ratio); }

struct RateCase {
  double in_rate;
};

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerRates, PassbandIsFlatWithinATenthOfADecibel) {
  const double in = GetParam().in_rate;
  for (double f : {50.0, 400.0, 1000.0, 2000.0, 2500.0, 0.45 * kOut}) {
    const auto x = stereo_tone(in, f, 2.0);
    const auto y = resample_all(x.data(), x.size() / 2, in, kOut, 2);
    for (unsigned ch = 0; ch < 2; ++ch)
      EXPECT_NEAR(db(amplitude_at(y, ch, f, kOut) / 0.5), 0.0, 0.1)
          << f << " Hz, channel " << ch;
  }
}

TEST_P(ResamplerRates, RejectsEveryToneFromTheOutputNyquistOnBy80dB) {
  const double in = GetParam().in_rate;
  for (double f : {0.5 * kOut, 3100.0, 3500.0, 5900.0, 6000.0, 9000.0, 12345.0, 20000.0,
                   0.49 * in}) {
    const auto x = stereo_tone(in, f, 1.0);
    const auto y = resample_all(x.data(), x.size() / 2, in, kOut, 2);
    for (unsigned ch = 0; ch < 2; ++ch)
      EXPECT_LT(db(rms(y, ch) / (0.5 / std::sqrt(2.0))), -80.0) << f << " Hz, channel " << ch;
  }
}

// The filter's delay is compensated: output frame k carries the input at time k/out_rate, so a
// correlation delay measured after conversion is the delay between the sensors.
TEST_P(ResamplerRates, OutputIsTimeAlignedWithTheInput) {
  const double in = GetParam().in_rate;
  const double f = 700;
  const auto x = stereo_tone(in, f, 1.0);
  const auto y = resample_all(x.data(), x.size() / 2, in, kOut, 2);
  EXPECT_NEAR(static_cast<double>(y.size() / 2), kOut, 1.0);
  const Window w = middle(y.size() / 2);
  for (std::size_t k = w.first; k < w.last; k += 97)
    EXPECT_NEAR(y[2 * k], 0.5 * std::sin(kTwoPi * f * k / kOut + 0.3), 1e-3) << "frame " << k;
}

// Band-limited noise, channel 1 the same noise `shift` input frames later; the cross-correlation
// peak of the outputs (interpolated) must sit at shift·out/in output frames.
double measured_delay(double in, std::size_t shift) {
  std::mt19937 gen(7);
  std::normal_distribution<double> g;
  const std::size_t n = static_cast<std::size_t>(in * 2);
  std::vector<double> noise(n + shift);
  double lp = 0;  // one-pole low-pass keeps most energy in the passband
  for (auto& v : noise) v = lp = 0.9 * lp + 0.1 * g(gen);
  std::vector<float> x(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    x[2 * i] = static_cast<float>(noise[i + shift]);
    x[2 * i + 1] = static_cast<float>(noise[i]);
  }
  const auto y = resample_all(x.data(), n, in, kOut, 2);
  const Window w = middle(y.size() / 2);
  auto xcorr = [&](int lag) {
    double s = 0;
    for (std::size_t k = w.first; k < w.last; ++k) s += double(y[2 * k]) * y[2 * (k + lag) + 1];
    return s;
  };
  int best = 0;
  for (int lag = 0; lag < 40; ++lag)
    if (xcorr(lag) > xcorr(best)) best = lag;
  const double a = xcorr(best - 1), b = xcorr(best), c = xcorr(best + 1);
  return best + 0.5 * (a - c) / (a - 2 * b + c);
}

TEST_P(ResamplerRates, BothChannelsHaveTheSameDelay) {
  const double in = GetParam().in_rate;
  EXPECT_NEAR(measured_delay(in, 0), 0.0, 0.01);
  // 3.5 ms: 168 frames at 48 kHz = 21 output frames; 154 frames at 44.1 kHz = 20.95.
  const std::size_t shift = static_cast<std::size_t>(std::lround(in * 0.0035));
  EXPECT_NEAR(measured_delay(in, shift), shift * kOut / in, 0.05);
}

TEST_P(ResamplerRates, StreamingInOddChunksGivesTheOneShotResult) {
  const double in = GetParam().in_rate;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> x(2 * static_cast<std::size_t>(in * 1.5));
  for (auto& v : x) v = u(gen);
  const auto whole = resample_all(x.data(), x.size() / 2, in, kOut, 2);

  // Interleaved, and channel by channel as the reading of recordings gives it.
  std::vector<float> planes[2];
  for (std::size_t f = 0; f < x.size() / 2; ++f)
    for (int c = 0; c < 2; ++c) planes[c].push_back(x[2 * f + static_cast<std::size_t>(c)]);
  for (const bool planar : {false, true}) {
    Resampler r(in, kOut, 2);
    std::vector<float> streamed;
    const std::size_t chunks[] = {1, 7, 333, 0, 4801, 2, 10007, 8, 65};
    std::size_t pos = 0, i = 0;
    while (pos < x.size() / 2) {
      const std::size_t n = std::min(chunks[i++ % std::size(chunks)], x.size() / 2 - pos);
      const float* at[2] = {planes[0].data() + pos, planes[1].data() + pos};
      if (planar)
        r.process_planar(at, n, streamed);
      else
        r.process(x.data() + 2 * pos, n, streamed);
      pos += n;
    }
    r.flush(streamed);
    ASSERT_EQ(streamed.size(), whole.size()) << (planar ? "planar" : "interleaved");
    for (std::size_t k = 0; k < whole.size(); ++k)
      ASSERT_NEAR(streamed[k], whole[k], 1e-6f) << (planar ? "planar" : "interleaved") << ", sample " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(CardRates, ResamplerRates,
                         ::testing::Values(RateCase{48000}, RateCase{44100}),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param.in_rate));
                         });

TEST(Resampler, RefusesImpossibleParametersWithAReason) {
  struct Bad {
    double in, out;
    unsigned ch;
  };
  for (const Bad& b : {Bad{0, 6000, 2}, Bad{48000, -1, 2}, Bad{NAN, 6000, 2},
                       Bad{48000, INFINITY, 1}, Bad{48000, 6000, 0}}) {
    try {
      Resampler r(b.in, b.out, b.ch);
      ADD_FAILURE() << b.in << " → " << b.out << " with " << b.ch << " channels was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("resampler"), std::string::npos);
    }
  }
}

TEST(Resampler, ReportsItsParametersAndHoldsBackOnlyAFilterLength) {
  Resampler r(48000, 6000, 2);
  EXPECT_EQ(r.in_rate(), 48000);
  EXPECT_EQ(r.out_rate(), 6000);
  EXPECT_EQ(r.channels(), 2u);
  std::vector<float> in(2 * 48000, 0.25f), out;
  r.process(in.data(), 48000, out);
  EXPECT_GT(r.latency_frames(), 0.0);
  EXPECT_LT(r.latency_frames(), 600.0);  // under 0.1 s of output
  r.flush(out);
  EXPECT_EQ(out.size(), 2u * 6000);
}

}  // namespace
