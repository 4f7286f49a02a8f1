// Speed of tessaran-correlate on a generated 10-minute stereo recording at 6000 Hz (219 blocks),
// measured against the floor of the same run: the transforms the analysis cannot avoid, one
// of the block and one of the filtered cross-spectrum per block. Goal: the whole file in
// under 0.5 s.
#include <benchmark/benchmark.h>

#include "bench/common/best_time_reporter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/lang/Usprache.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"
#include "dsp/FFTs.h"
#include "dsp/signal_data.h"

namespace {

using namespace tessaran;

constexpr int kRate = 6000;
constexpr int kFrames = 10 * 60 * kRate;
constexpr int kLead = 240;  // A hears the leak 40 ms before B

void put(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 16-bit stereo wave of leak noise heard first at A, written once per run.
const std::string& recording_file() {
  static const std::string path = [] {
    std::vector<std::int16_t> src(kFrames + kLead);
    std::uint32_t x = 2463534242u;
    for (auto& v : src) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v = static_cast<std::int16_t>(static_cast<int>(x % 8001) - 4000);
    }
    std::string w = "RIFF";
    put(w, 36 + 4u * kFrames, 4);
    w += "WAVEfmt ";
    put(w, 16, 4);
    put(w, 1, 2);
    put(w, 2, 2);
    put(w, kRate, 4);
    put(w, 4 * kRate, 4);
    put(w, 4, 2);
    put(w, 16, 2);
    w += "data";
    put(w, 4u * kFrames, 4);
    for (int i = 0; i < kFrames; ++i) {
      put(w, static_cast<std::uint16_t>(src[i + kLead]), 2);
      put(w, static_cast<std::uint16_t>(src[i]), 2);
    }
    const std::string p = (std::filesystem::temp_directory_path() / "bench_correlate.wav").string();
    std::ofstream(p, std::ios::binary) << w;
    return p;
  }();
  return path;
}

void set_blocks(benchmark::State& state, int blocks) {
  state.counters["blocks"] = blocks;
  state.counters["blocks_per_s"] =
      benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate);
}

// What the command does for the summary: read the file, every block, peak and distances.
void BM_correlate_file(benchmark::State& state) {
  const LanguageTable lang;
  CorrelateState cs;
  CorrelateSetup setup;
  setup.sections.push_back(Tsection{100.0f, " ", " ", 1000, true, 0, 0});
  int blocks = 0;
  const std::string file = recording_file();  // written once, before the timing
  for (auto _ : state) {
    const Recording rec = load_recording({file}, kBlockLen);
    const CorrelateResult r = run_correlation(cs, rec, setup, lang);
    blocks = r.blocks;
    if (r.peak_index != kCentreIndex - kLead) state.SkipWithError("wrong peak");
  }
  set_blocks(state, blocks);
}
BENCHMARK(BM_correlate_file)->Unit(benchmark::kMillisecond);

// The same without reading the file: the processing alone.
void BM_correlate_blocks(benchmark::State& state) {
  const LanguageTable lang;
  CorrelateState cs;
  const CorrelateSetup setup;
  const Recording rec = load_recording({recording_file()}, kBlockLen);
  for (auto _ : state) {
    const CorrelateResult r = run_correlation(cs, rec, setup, lang);
    benchmark::DoNotOptimize(r.peak_index);
  }
  set_blocks(state, block_total(rec, kBlockLen));
}
BENCHMARK(BM_correlate_blocks)->Unit(benchmark::kMillisecond);

// The floor: two transforms of 16384 points per block.
void BM_transforms_floor(benchmark::State& state) {
  const int blocks = (kFrames - 25) / kBlockLen;
  std::vector<TComplex> in(kBlockLen);
  std::vector<TComplex> out(kBlockLen);
  std::uint32_t x = 7;
  for (auto& c : in) {
    x = x * 1664525u + 1013904223u;
    c = TComplex{static_cast<float>(x >> 20), static_cast<float>(x & 0xFFF)};
  }
  for (auto _ : state) {
    for (int k = 0; k < 2 * blocks; ++k) FFT(in.data(), out.data(), kBlockLen);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_blocks(state, blocks);
}
BENCHMARK(BM_transforms_floor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  std::filesystem::remove(recording_file());
  std::map<std::string, double> ms;  // fastest CPU time per run, ms
  for (const auto& [name, ns] : reporter.ns) ms[name] = ns / 1e6;
  if (!ms.count("BM_transforms_floor")) return 0;
  const double floor = ms.at("BM_transforms_floor");
  const int blocks = (kFrames - 25) / kBlockLen;
  std::printf("\n10-minute recording, %d blocks; floor (2 transforms per block): %.1f ms\n", blocks, floor);
  for (const char* name : {"BM_correlate_file", "BM_correlate_blocks"}) {
    if (!ms.count(name)) continue;
    const double t = ms.at(name);
    std::printf("%s: %.1f ms (goal < 500 ms), %.0f blocks/s, %.2f x the floor\n", name + 3, t,
                blocks / (t / 1e3), t / floor);
  }
  return 0;
}
