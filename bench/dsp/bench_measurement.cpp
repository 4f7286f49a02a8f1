// Speed of the measurement cycle. A cycle has 2000 ms (Timer1) to run; the anchors are that
// interval and FFTW's single-precision transform of 16384 points measured in the same run.
//  - full cycle: block input from the two recorder streams to the normalised correlation (level
//    meter, transform, spectra, mean, band filter, correlation, peak), drawing excluded;
//  - latency: from the record handler receiving the buffer that completes a block to the peak
//    being known, when a tick comes at once; the wait for the tick that Timer1's schedule adds
//    is measured on the stepped simulation and printed beside it.
#include <benchmark/benchmark.h>

#include "bench/common/best_time_reporter.h"
#include "bench/common/fftw_anchor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "lang/Usprache.h"
#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "dsp/correlation.h"
#include "dsp/display.h"
#include "engine/measurement.h"
#include "dsp/signal_data.h"
#include "dsp/spectra.h"

namespace {

using namespace tessaran;
using Clock = std::chrono::steady_clock;

constexpr int kDelay = 178;  // samples, as the default simulated leak

// A recorder stream of a whole block in which B hears A's noise kDelay samples later.
std::vector<std::uint8_t> stream(int offset) {
  std::vector<std::int16_t> src(kBlockLen + kStreamSkipBytes / 2 + kDelay);
  std::uint32_t x = 99;
  for (auto& s : src) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s = static_cast<std::int16_t>(static_cast<int>(x % 8001) - 4000);
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < kBlockStreamBytes / 2; ++i) {
    const auto u = static_cast<std::uint16_t>(src[i + static_cast<std::size_t>(offset)]);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

void BM_FFT_fftw(benchmark::State& state) {
  std::vector<TComplex> signal(kBlockLen);
  for (int i = 0; i < kBlockLen; ++i)
    signal[static_cast<std::size_t>(i)] = {static_cast<float>(i % 97) - 48.0f, static_cast<float>(i % 89) - 44.0f};
  tessaran::bench::run_fftw_anchor(state, signal);
}
BENCHMARK(BM_FFT_fftw);

// The compute of one korrelation_kern with a block: steps 2 to 8 without the audio restarts.
void BM_full_cycle(benchmark::State& state) {
  auto s = std::make_unique<SignalData>();
  CorrelationState c;
  Statistics st;
  LanguageTable lang;
  NullDisplay display;
  const std::vector<std::uint8_t> a = stream(kDelay);
  const std::vector<std::uint8_t> b = stream(0);
  for (auto _ : state) {
    process_block(*s, a, b, lang, display);
    s->data_valid = true;
    s->no_result = false;
    correlation_core(*s, c, st, display);
    benchmark::ClobberMemory();
  }
  if (c.peak_index != kCentreIndex - kDelay) state.SkipWithError("wrong peak");
}
BENCHMARK(BM_full_cycle)->Unit(benchmark::kMicrosecond);

// An engine over the stepped simulation; its sim clock drives Timer1 and the date-time.
struct SteppedEngine {
  explicit SteppedEngine(const std::filesystem::path& temp)
      : engine(std::make_unique<MeasurementEngine>(
            MeasurementSetup{sim, main, display, timer, lang, temp, [this] { return seconds / 86400.0; }})) {
    engine->reset_all();
  }
  // Advances the sensors until the streams hold a whole block; returns the sim time (s) at
  // which the buffer completing it was delivered.
  void step(std::size_t frames) {
    sim.advance_samples(frames);
    main.drain();
    seconds += static_cast<double>(frames) / kSampleRate;
    clock_now = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  }
  // Advances the sensors until the streams hold a whole block.
  void record_block() {
    while (!engine->state().stream_a || engine->state().stream_a->size() < kBlockStreamBytes) step(1000);
  }

  SimPlatform sim{SimConfig{}, SimMode::stepped};
  ManualQueue main;
  NullDisplay display;
  Clock::time_point clock_now{};
  IntervalTimer timer{kTimer1Interval, [this] { return clock_now; }};
  LanguageTable lang;
  double seconds = 0.0;
  std::unique_ptr<MeasurementEngine> engine;
};

std::filesystem::path bench_folder() {
  auto p = std::filesystem::temp_directory_path() / ("tessaran-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

// Wait that Timer1's schedule puts between the delivery of a block's last buffer and the tick
// that reads it, in the steady state (after a restart at the end of a cycle): ticks come every
// 2 s, those before the block is whole find too little data.
double tick_wait_ms(const std::filesystem::path& temp) {
  SteppedEngine e(temp);
  e.engine->correlation_button();
  double delivered = -1.0;
  double wait = 0.0;
  while (e.engine->signal().block_count < 3) {
    e.step(100);
    if (delivered < 0.0 && e.engine->state().stream_a->size() >= kBlockStreamBytes) delivered = e.seconds;
    if (!e.timer.due()) continue;
    const int before = e.engine->signal().block_count;
    e.engine->Timer1Timer();
    if (e.engine->signal().block_count == before) continue;
    wait = (e.seconds - delivered) * 1000.0;
    delivered = -1.0;
  }
  e.engine->stop_corr();
  return wait;
}

void BM_block_to_peak(benchmark::State& state) {
  const std::filesystem::path temp = bench_folder();
  SteppedEngine e(temp);
  Clock::time_point delivered;
  // The record handler as the component calls it, noting when the block became whole.
  e.engine->Audio1().OnRecord = [&](TRecorder& r, std::uint8_t* lp, std::uint8_t* rp, std::uint16_t n) {
    e.engine->Audio1Record(r, lp, rp, n);
    if (e.engine->state().stream_a->size() >= kBlockStreamBytes && delivered == Clock::time_point{})
      delivered = Clock::now();
  };
  e.engine->correlation_button();
  for (auto _ : state) {
    delivered = Clock::time_point{};
    e.record_block();
    e.engine->Timer1Timer();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - delivered).count());
  }
  e.engine->stop_corr();
  state.counters["tick_wait_ms"] = tick_wait_ms(temp);
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
}
BENCHMARK(BM_block_to_peak)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::string base_name(const std::map<std::string, double>& ns, const char* prefix) {
  for (const auto& [name, t] : ns) {
    if (name.rfind(prefix, 0) == 0) return name;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  const auto& ns = reporter.ns;
  const double tick_wait = reporter.counters.count("tick_wait_ms") ? reporter.counters.at("tick_wait_ms") : 0.0;
  const double cycle_ns = std::chrono::duration<double, std::nano>(kTimer1Interval).count();
  if (ns.count("BM_full_cycle")) {
    const double t = ns.at("BM_full_cycle");
    std::printf("\nfull cycle: %.1f us = %.3f %% of the %lld ms cycle", t / 1000.0, 100.0 * t / cycle_ns,
                static_cast<long long>(kTimer1Interval.count()));
    if (ns.count("BM_FFT_fftw")) std::printf(" = %.1f FFTW transforms", t / ns.at("BM_FFT_fftw"));
    std::printf("\n");
  }
  const std::string latency = base_name(ns, "BM_block_to_peak");
  if (!latency.empty()) {
    const double ms = ns.at(latency) / 1e6;
    std::printf("block delivered -> peak known: %.2f ms with an immediate tick; Timer1's schedule adds %.0f ms "
                "(total %.0f ms)\n",
                ms, tick_wait, ms + tick_wait);
  }
  return 0;
}
