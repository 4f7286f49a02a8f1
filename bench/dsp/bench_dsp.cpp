// Speed of the signal processing, measured against FFTW's single-precision transform of the same
// length in the same run (plan FFTW_MEASURE, one thread). Goals: transform ≤ 1.1 × FFTW; the
// block step and the correlation step ≤ 1.5 FFTW transforms each.
#include <benchmark/benchmark.h>

#include "bench/common/best_time_reporter.h"
#include "bench/common/fftw_anchor.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "dsp/FFTs.h"
#include "dsp/correlation.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"
#include "dsp/spectra.h"

namespace {

using namespace tessaran;

constexpr int kN = kBlockLen;

std::vector<TComplex> test_signal() {
  std::vector<TComplex> v(kN);
  std::uint32_t x = 12345;
  for (auto& c : v) {
    x = x * 1664525u + 1013904223u;
    c.re = static_cast<float>(x >> 16) / 65536.0f - 0.5f;
    x = x * 1664525u + 1013904223u;
    c.im = static_cast<float>(x >> 16) / 65536.0f - 0.5f;
  }
  return v;
}

// Recorder streams in which B hears A's noise 600 samples later; each seed another block.
std::vector<std::uint8_t> stream(int offset, std::uint32_t seed = 99) {
  std::vector<std::uint8_t> bytes(kStreamSkipBytes, 0);
  std::uint32_t x = seed;
  std::vector<std::int16_t> src(kN + 600);
  for (auto& s : src) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s = static_cast<std::int16_t>(static_cast<int>(x % 8001) - 4000);
  }
  for (int i = 0; i < kN; ++i) {
    const auto u = static_cast<std::uint16_t>(src[i + offset]);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

void BM_FFT_ours(benchmark::State& state) {
  const std::vector<TComplex> in = test_signal();
  std::vector<TComplex> out(kN);
  for (auto _ : state) {
    FFT(in.data(), out.data(), kN);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FFT_ours);

void BM_FFT_fftw(benchmark::State& state) { tessaran::bench::run_fftw_anchor(state, test_signal()); }
BENCHMARK(BM_FFT_fftw);

// Block input to averaged cross-spectrum.
void BM_block_step(benchmark::State& state) {
  auto s = std::make_unique<SignalData>();
  // Blocks of a recording differ: the same block over and over would leave the means where
  // they are, which no recording does.
  constexpr int kBlocks = 4;
  std::vector<std::uint8_t> a[kBlocks], b[kBlocks];
  for (int k = 0; k < kBlocks; ++k) {
    a[k] = stream(600, 99 + k);
    b[k] = stream(0, 99 + k);
  }
  LanguageTable lang;
  NullDisplay display;
  int k = 0;
  for (auto _ : state) {
    process_block(*s, a[k], b[k], lang, display);
    k = (k + 1) % kBlocks;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_block_step)->Unit(benchmark::kMicrosecond);

// One correlation_core on the averaged cross-spectrum, without drawing.
void BM_correlation_core(benchmark::State& state) {
  auto s = std::make_unique<SignalData>();
  CorrelationState c;
  Statistics st;
  LanguageTable lang;
  NullDisplay display;
  process_block(*s, stream(600), stream(0), lang, display);
  s->data_valid = true;
  for (auto _ : state) {
    correlation_core(*s, c, st, display);
    benchmark::ClobberMemory();
  }
  if (c.peak_index != 7592) state.SkipWithError("wrong peak");
}
BENCHMARK(BM_correlation_core)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns;
  if (!ns.count("BM_FFT_fftw")) return 0;
  const double fftw = ns.at("BM_FFT_fftw");
  std::printf("\nFFTW transform of %d points: %.2f us\n", kN, fftw / 1000.0);
  if (ns.count("BM_FFT_ours")) {
    std::printf("transform ours/FFTW: %.2f (goal <= 1.1)\n", ns.at("BM_FFT_ours") / fftw);
  }
  for (const char* name : {"BM_block_step", "BM_correlation_core"}) {
    if (!ns.count(name)) continue;
    std::printf("%s: %.1f us = %.2f FFTW transforms (goal <= 1.5)\n", name + 3, ns.at(name) / 1000.0,
                ns.at(name) / fftw);
  }
  return 0;
}
