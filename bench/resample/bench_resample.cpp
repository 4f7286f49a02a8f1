// Decimating a sound card's 48 kHz stereo to the measurement's 6 kHz: CPU per second of audio
// (goal: at most 0.5 % of real time), and the filter's measured passband ripple, stopband
// attenuation and streaming latency. The FFTW transform of a block is the speed anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "audio/alsa/capture_converter.h"
#include "bench/common/best_time_reporter.h"
#include "bench/common/fftw_anchor.h"
#include "resample/resampler.h"

namespace {

using namespace tessaran;

constexpr double kIn = 48000, kOut = 6000;
constexpr std::size_t kPeriod = 1200;  // 25 ms: the capture's ALSA period

std::vector<float> noise_seconds(double seconds) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> x(2 * static_cast<std::size_t>(kIn * seconds));
  for (auto& v : x) v = u(gen);
  return x;
}

// One second of stereo audio per iteration, streamed in periods as the capture does.
void BM_Resampler_48k_stereo_to_6k(benchmark::State& state) {
  const std::vector<float> x = noise_seconds(1.0);
  Resampler r(kIn, kOut, 2);
  std::vector<float> out;
  out.reserve(2 * 7000);
  for (auto _ : state) {
    out.clear();
    for (std::size_t f = 0; f < x.size() / 2; f += kPeriod) r.process(x.data() + 2 * f, kPeriod, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Resampler_48k_stereo_to_6k);

// The whole capture path: the card's 16-bit frames in, the recorder's 16-bit frames out.
void BM_CaptureConverter_48k_s16_to_6k(benchmark::State& state) {
  const std::vector<float> x = noise_seconds(1.0);
  std::vector<std::uint8_t> card(x.size() * 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto s = static_cast<std::int16_t>(x[i] * 32767);
    card[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
    card[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
  }
  WAVEFORMATEX wanted;
  wanted.nChannels = 2;
  wanted.wBitsPerSample = 16;
  wanted.nBlockAlign = 4;
  wanted.nSamplesPerSec = static_cast<std::uint32_t>(kOut);
  CaptureConverter conv({48000, 2, CardSampleFormat::s16}, wanted);
  std::vector<std::uint8_t> buffer(4 * 8192);
  for (auto _ : state) {
    for (std::size_t f = 0; f < x.size() / 2; f += kPeriod) {
      conv.push(card.data() + 4 * f, kPeriod);
      while (conv.pull(buffer.data(), buffer.size()) > 0) {
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_CaptureConverter_48k_s16_to_6k);

constexpr int kAnchorN = 16384;
void BM_FFT_fftw_16384(benchmark::State& state) {
  std::vector<TComplex> signal(kAnchorN);
  for (int i = 0; i < kAnchorN; ++i) signal[static_cast<std::size_t>(i)] = TComplex{static_cast<float>(std::sin(0.01 * i)), 0.0f};
  bench::run_fftw_anchor(state, signal);
}
BENCHMARK(BM_FFT_fftw_16384);

// Output level of a unit-amplitude tone at f (dB re the input), steady part only; the tone
// through both channels, the worse channel counted.
double tone_gain_db(double in_rate, double f) {
  const std::size_t n = static_cast<std::size_t>(in_rate * 0.5);
  std::vector<float> x(2 * n);
  for (std::size_t i = 0; i < n; ++i) x[2 * i] = x[2 * i + 1] = static_cast<float>(std::sin(2 * std::numbers::pi * f * i / in_rate));
  const std::vector<float> y = resample_all(x.data(), n, in_rate, kOut, 2);
  const std::size_t frames = y.size() / 2, from = frames / 4, to = frames - frames / 4;
  double worst = -1e9;
  for (int ch = 0; ch < 2; ++ch) {
    double e = 0;
    for (std::size_t k = from; k < to; ++k) e += double(y[2 * k + ch]) * y[2 * k + ch];
    const double rms = std::sqrt(e / static_cast<double>(to - from));
    worst = std::max(worst, 20 * std::log10(rms * std::sqrt(2.0) + 1e-30));
  }
  return worst;
}

void print_filter(double in_rate) {
  double lo = 1e9, hi = -1e9;
  for (double f = 20; f <= 0.45 * kOut; f += 27) {
    const double g = tone_gain_db(in_rate, f);
    lo = std::min(lo, g);
    hi = std::max(hi, g);
  }
  double stop = -1e9, at = 0;
  for (double f = 0.5 * kOut; f < 0.5 * in_rate; f += 97) {
    const double g = tone_gain_db(in_rate, f);
    if (g > stop) stop = g, at = f;
  }
  Resampler r(in_rate, kOut, 2);
  std::vector<float> x(2 * static_cast<std::size_t>(in_rate), 0.0f), out;
  r.process(x.data(), static_cast<std::size_t>(in_rate), out);
  std::printf("%.0f -> %.0f Hz: passband ripple to 0.45 fs_out %.4f dB (%.4f .. %.4f); stopband from 0.5 fs_out "
              "%.1f dB down (worst at %.0f Hz; goal >= 80); streaming latency %.1f ms held back, no net delay\n",
              in_rate, kOut, hi - lo, lo, hi, -stop, at, r.latency_frames() / kOut * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns;
  const double fftw = ns.count("BM_FFT_fftw_16384") ? ns.at("BM_FFT_fftw_16384") : 0;
  for (const char* name : {"BM_Resampler_48k_stereo_to_6k", "BM_CaptureConverter_48k_s16_to_6k"}) {
    if (!ns.count(name)) continue;
    std::printf("%s: %.3f %% of real time (goal <= 0.5 %%)", name + 3, ns.at(name) / 1e9 * 100);
    if (fftw > 0) std::printf(" = %.1f FFTW transforms of %d points per second of audio", ns.at(name) / fftw, kAnchorN);
    std::printf("\n");
  }
  print_filter(48000);
  print_filter(44100);
  return 0;
}
