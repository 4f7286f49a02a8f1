// How often each correlation method of tessaran-correlate locates the leak: 60 generated
// recordings of 8 blocks (22 s) each, metal and plastic pipes, SNR +6 … −18 dB, clean, with
// mains hum at both sensors, or with a pump beyond sensor B; located = the leak's distance
// from the sub-sample delay lies within max(1 m, 1 % of the pipe) of its place. The table is
// printed first (rows = methods, columns = SNR, cells = located/total), then the harder table
// of 30-second recordings of quiet leaks (quiet_leaks.cpp), then the time of the whole
// analysis per method against plain, and of a 10-minute recording with auto against plain,
// measured in the same run. BENCH_ACCURACY_TABLES=classic, quiet, field or none prints only
// that (field_families.cpp: the field's nuisances, development and validation sets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "audio/sim/interference.h"
#include "bench/common/best_time_reporter.h"
#include "bench/enhanced/accuracy_common.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"

namespace {

using namespace tessaran;
using bench::setup_of;

constexpr int kBlocks = 8;
using bench::kRate;

// 8 whole blocks and the 25 samples the block input skips.
Recording recording_of(const SimConfig& config) {
  return bench::recording_of(config, 25 + kBlocks * kBlockLen);
}
constexpr std::array<double, 5> kSnrs{6.0, 0.0, -6.0, -12.0, -18.0};
constexpr std::array<const char*, 5> kMethods{"plain", "phat", "scot", "ml", "auto"};
constexpr std::array<const char*, 3> kKinds{"clean", "hum", "pump beyond B"};

struct Case {
  std::string name;
  SimConfig config;
  int snr_column = 0;
  int kind = 0;
};

// Hum 9 dB above the leak noise with six harmonics; the pump twice as loud as the leak at B,
// 30 m beyond it, in a band that overlaps the leak's. Two leak positions per situation.
std::vector<Case> cases() {
  std::vector<Case> out;
  for (bool plastic : {false, true}) {
    for (int kind = 0; kind < 3; ++kind) {
      for (std::size_t si = 0; si < kSnrs.size(); ++si) {
        for (int seed = 1; seed <= 2; ++seed) {
          SimConfig c = plastic ? plastic_pipe_profile() : SimConfig{};
          c.exact_delays = true;
          c.snr_db = kSnrs[si];
          // The leak at 2000, or lower where the sensors' own noise would pass 4000: no
          // recording clips (the hum's lines add up to 2.45 times their first one's 4·level).
          c.level = std::min(2000.0, bench::leak_level(c.snr_db, 4000.0));
          c.seed = static_cast<std::uint64_t>(1000 * plastic + 100 * kind + 10 * si + seed);
          c.leak_position = total_length(c) * (seed == 1 ? 0.3 : 0.62);
          if (kind == 1) {
            c.hum_level = 4.0 * c.level;
            c.hum_harmonics = 6;
          }
          if (kind == 2) {
            c.outside_level = 2.0 * c.level;
            if (plastic) {
              c.outside_band_low = 20.0;
              c.outside_band_high = 300.0;
            }
          }
          out.push_back(Case{std::string(plastic ? "plastic" : "metal"), c, static_cast<int>(si), kind});
        }
      }
    }
  }
  return out;
}

bool located(const CorrelateResult& r, const SimConfig& config) {
  if (!r.pipe || !r.pipe->leak_a) return false;
  const double tolerance = std::max(1.0, 0.01 * total_length(config));
  return std::fabs(*r.pipe->leak_a - config.leak_position) <= tolerance;
}

void print_table(const char* title, const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::array<int, 2>>>& cells) {
  std::printf("\n%s\n%-8s", title, "method");
  for (const std::string& c : columns) std::printf(" %13s", c.c_str());
  std::printf("\n");
  for (std::size_t m = 0; m < kMethods.size(); ++m) {
    std::printf("%-8s", kMethods[m]);
    for (const auto& cell : cells[m]) std::printf(" %10d/%-2d", cell[0], cell[1]);
    std::printf("\n");
  }
}

// Located/total per method and SNR, and per method and situation.
void accuracy_table() {
  const LanguageTable lang;
  CorrelateState state;
  std::vector<std::vector<std::array<int, 2>>> by_snr(kMethods.size(), std::vector<std::array<int, 2>>(kSnrs.size()));
  std::vector<std::vector<std::array<int, 2>>> by_kind(kMethods.size(), std::vector<std::array<int, 2>>(6));
  std::array<int, kMethods.size()> totals{};
  const std::vector<Case> all = cases();
  for (const Case& c : all) {
    const Recording rec = recording_of(c.config);
    const int kind_column = (c.name == "plastic" ? 3 : 0) + c.kind;
    for (std::size_t m = 0; m < kMethods.size(); ++m) {
      const CorrelateResult r = run_correlation(state, rec, setup_of(c.config, kMethods[m]), lang);
      const int hit = located(r, c.config) ? 1 : 0;
      totals[m] += hit;
      by_snr[m][static_cast<std::size_t>(c.snr_column)][0] += hit;
      by_snr[m][static_cast<std::size_t>(c.snr_column)][1] += 1;
      by_kind[m][static_cast<std::size_t>(kind_column)][0] += hit;
      by_kind[m][static_cast<std::size_t>(kind_column)][1] += 1;
    }
  }
  std::vector<std::string> snr_columns;
  for (double snr : kSnrs) snr_columns.push_back((snr > 0 ? "+" : "") + std::to_string(static_cast<int>(snr)) + " dB");
  print_table("Located within max(1 m, 1 % of the pipe), by SNR (metal and plastic, clean, hum, pump):",
              snr_columns, by_snr);
  std::vector<std::string> kind_columns;
  for (const char* pipe : {"metal", "plastic"})
    for (const char* kind : kKinds) kind_columns.push_back(std::string(pipe).substr(0, 1) + ":" + kind);
  print_table("The same by situation (m: metal 120 m at 1250 m/s, p: plastic 70 m at 450 m/s):",
              kind_columns, by_kind);
  std::printf("\nall %zu recordings:", all.size());
  for (std::size_t m = 0; m < kMethods.size(); ++m) std::printf("  %s %d", kMethods[m], totals[m]);
  std::printf("\n\n");
}

// A plastic pipe with hum at both sensors, at the given SNR.
SimConfig plastic_with_hum(double snr_db) {
  SimConfig c = plastic_pipe_profile();
  c.snr_db = snr_db;
  c.hum_level = 4.0 * c.level;
  c.hum_harmonics = 6;
  return c;
}

// The whole analysis of rec with the method of state.range(0), per iteration.
void time_analysis(benchmark::State& state, const SimConfig& c, const Recording& rec) {
  const char* method = kMethods[static_cast<std::size_t>(state.range(0))];
  const CorrelateSetup setup = setup_of(c, method);
  const LanguageTable lang;
  CorrelateState cs;
  for (auto _ : state) {
    const CorrelateResult r = run_correlation(cs, rec, setup, lang);
    benchmark::DoNotOptimize(r.fine_delay_ms);
  }
  state.SetLabel(method);
}

// The whole analysis of one recording (a plastic pipe with hum at -6 dB) per method.
void BM_analysis(benchmark::State& state) {
  const SimConfig c = plastic_with_hum(-6.0);
  time_analysis(state, c, recording_of(c));
}
BENCHMARK(BM_analysis)->DenseRange(0, static_cast<int>(kMethods.size()) - 1)->Unit(benchmark::kMillisecond);

// A 10-minute recording (a plastic pipe with hum at -18 dB) with plain and auto: the office's
// long recordings, where the enhanced methods' overlapping blocks cost the most.
void BM_ten_minutes(benchmark::State& state) {
  static const SimConfig c = plastic_with_hum(-18.0);
  static const Recording rec = bench::recording_of(c, 600 * kRate);
  time_analysis(state, c, rec);
}
BENCHMARK(BM_ten_minutes)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // BENCH_ACCURACY_TABLES=classic, quiet, field or none leaves the other tables out.
  const char* tables = std::getenv("BENCH_ACCURACY_TABLES");
  const std::string only = tables ? tables : "";
  if (only.empty() || only == "classic") accuracy_table();
  if (only.empty() || only == "quiet") tessaran::bench::quiet_leak_table();
  if (only.empty() || only == "field") tessaran::bench::field_family_table();
  tessaran::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto plain = reporter.ns.find("BM_analysis/0");
  if (plain == reporter.ns.end()) return 0;
  std::printf("\nWhole analysis of 8 blocks against plain (%.1f ms):", plain->second / 1e6);
  for (std::size_t m = 1; m < kMethods.size(); ++m) {
    const auto it = reporter.ns.find("BM_analysis/" + std::to_string(m));
    if (it != reporter.ns.end()) std::printf("  %s %.2fx", kMethods[m], it->second / plain->second);
  }
  const auto long_plain = reporter.ns.find("BM_ten_minutes/0/min_time:2.000");
  const auto long_auto = reporter.ns.find("BM_ten_minutes/4/min_time:2.000");
  if (long_plain != reporter.ns.end() && long_auto != reporter.ns.end()) {
    std::printf("\nA 10-minute recording: plain %.0f ms, auto %.0f ms: %.2fx", long_plain->second / 1e6,
                long_auto->second / 1e6, long_auto->second / long_plain->second);
  }
  std::printf("\n");
  return 0;
}
