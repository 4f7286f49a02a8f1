// The claims of tessaran-correlate's results, measured per method on generated recordings of
// 4 blocks (10.9 s at 6000 Hz; what a quick field measurement gives):
//   false alarms  recordings without a leak — independent sensor noise; with mains hum; with a
//                 pump beyond a sensor — where the result is a clear leak position anyway.
//                 Claimed: at most 1 %. Reported beside it: results "at or beyond sensor X"
//                 where nothing is (noise, hum) or at the other end (pump).
//   coverage      recordings with a leak where the result is clear (or at an end): how often
//                 its 95 % interval holds the true delay and its ± the true place, with the
//                 typed velocity off the real one (normal, 95 % within the ±5 % the ± allows
//                 for) and the automatic method's choice among its candidates included.
//                 Claimed: at least 93 % (95 % nominal).
// Pipes, SNR, hum, pump and leak place are drawn from each recording's seed: a development set
// (seeds from 1; the rules were tuned on it) and a validation set (seeds from 1 000 001, not
// looked at while tuning) are reported apart. BENCH_CLAIMS_SETS=development or validation
// measures one; BENCH_CLAIMS_SCALE (default 1) multiplies the number of recordings. The
// Google Benchmark part times one analysis per method.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "audio/sim/end_scene.h"
#include "bench/enhanced/accuracy_common.h"
#include "cli/correlate_run.h"

namespace {

using namespace tessaran;
using bench::kRate;

constexpr std::array<const char*, 5> kMethods{"plain", "phat", "scot", "ml", "auto"};
constexpr int kBlocks = 4;
constexpr double kUncertainty = kDefaultVelocityUncertainty;

enum Family { noise_only, hum_only, pump_only, with_leak };
constexpr std::array<const char*, 4> kFamilies{"noise", "hum", "pump beyond", "leak"};

struct Drawn {
  EndScene scene;
  double typed_off = 0.0;  // share the typed velocity is off the real one
  int pump_side = 0;       // +1 beyond B, −1 beyond A (mirrored), 0 none
};

// A pipe, its noise and the family's sources from the seed.
Drawn draw(Family family, std::uint64_t seed) {
  std::mt19937_64 g(seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(family));
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  Drawn d;
  EndScene& e = d.scene;
  e.seed = seed * 8 + static_cast<std::uint64_t>(family);
  const bool plastic = uniform(0.0, 1.0) < 0.35;
  const int sections = 1 + static_cast<int>(uniform(0.0, 2.0));
  e.sections.clear();
  for (int i = 0; i < sections; ++i) {
    e.sections.push_back(plastic ? SimSection{uniform(25.0, 60.0), uniform(380.0, 500.0)}
                                 : SimSection{uniform(40.0, 120.0), uniform(1050.0, 1400.0)});
  }
  e.loss_factor = plastic ? uniform(0.03, 0.07) : uniform(0.0, 0.02);
  e.band_low = plastic ? 10.0 : uniform(80.0, 300.0);
  e.band_high = plastic ? 1000.0 : uniform(900.0, 1500.0);
  e.noise_rms = 1500.0;
  d.typed_off = std::normal_distribution<double>(0.0, kUncertainty / 1.96)(g);
  double length = 0.0;
  for (const SimSection& s : e.sections) length += s.length;
  const bool hum = family == hum_only || (family == with_leak && uniform(0.0, 1.0) < 0.3);
  if (hum) {
    e.hum_level = e.noise_rms * uniform(0.5, 4.0);
    e.hum_harmonics = 6;
  }
  const bool pump = family == pump_only || (family == with_leak && uniform(0.0, 1.0) < 0.25);
  if (pump) {
    e.pump_snr_db = uniform(-6.0, 6.0);
    e.pump_distance = uniform(5.0, 60.0);
    e.pump_low = plastic ? 20.0 : uniform(50.0, 150.0);
    e.pump_high = plastic ? 300.0 : uniform(400.0, 800.0);
    d.pump_side = uniform(0.0, 1.0) < 0.5 ? 1 : -1;
  }
  // Sensor B of another make (resonance, high-pass, less gain) in a third of the recordings
  // with a pump and no leak: the cross-spectrum's phase is no longer even about the pump's
  // delay, and what its removal leaves must not pass for a leak. (With a leak, such a sensor
  // shifts the delay by its group delay, which no interval holds: not part of the coverage.)
  const double other_make = uniform(300.0, 900.0);
  if (family == pump_only && uniform(0.0, 1.0) < 0.3) e.other_make_hz = other_make;
  if (family == with_leak) {
    e.leak_position = length * uniform(0.03, 0.97);
    e.snr_db = uniform(-12.0, 6.0);
  }
  return d;
}

// The recording as the sensors give it; a pump beyond A is one beyond B with A and B swapped
// (and the pipe's sections and the leak mirrored).
Recording record(const Drawn& d) {
  EndScene e = d.scene;
  if (d.pump_side < 0) {
    std::reverse(e.sections.begin(), e.sections.end());
    double length = 0.0;
    for (const SimSection& s : e.sections) length += s.length;
    if (e.leak_position) e.leak_position = length - *e.leak_position;
  }
  SensorRecording r = render_end_scene(e, kRate, 25 + static_cast<std::size_t>(kBlocks) * kBlockLen);
  if (d.pump_side < 0) std::swap(r.a, r.b);
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = rec.file_rate = kRate;
  rec.frames = r.a.size();
  for (const auto& [stream, samples] : {std::pair{&rec.stream_a, &r.a}, std::pair{&rec.stream_b, &r.b}}) {
    for (std::int16_t v : *samples) {
      const auto u = static_cast<std::uint16_t>(v);
      stream->push_back(static_cast<std::uint8_t>(u & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return rec;
}

CorrelateSetup setup_of(const Drawn& d, const char* method) {
  CorrelateSetup s;
  s.sample_rate = kRate;
  s.method = method;
  s.velocity_uncertainty = kUncertainty;
  for (const SimSection& sec : d.scene.sections) {
    Tsection t;
    t.length = static_cast<float>(sec.length);
    t.vel = static_cast<std::int32_t>(std::lround(sec.velocity * (1.0 + d.typed_off)));
    t.man = true;
    s.sections.push_back(t);
  }
  return s;
}

struct Tally {
  int recordings = 0;
  int clear = 0;          // a clear leak position
  int end_wrong = 0;      // "at or beyond" an end where nothing is (or the other end)
  int end_right = 0;      // "at or beyond" the pump's end
  int judged = 0;         // leak: clear or at an end
  int delay_covered = 0;  // of the clear ones
  int place_covered = 0;  // of the clear ones
  int at_end = 0;
  int end_held = 0;       // of the at-end ones: the leak lies within their ± of the sensor
};

// BENCH_CLAIMS_MISSES=1 lists the results with a leak whose place is not held.
void show_miss(const char* method, const CorrelateResult& r, const Drawn& d, double true_x, double length) {
  static const bool show = std::getenv("BENCH_CLAIMS_MISSES") != nullptr;
  if (!show) return;
  std::printf("  miss %-5s seed %llu L %.1f leak %.1f typed %+.1f %% make %.0f pump %d: at %.1f +/- %.1f end %d: %s\n",
              method, static_cast<unsigned long long>(d.scene.seed / 8), length, true_x, 100.0 * d.typed_off,
              d.scene.other_make_hz, d.pump_side, r.pipe && r.pipe->leak_a ? *r.pipe->leak_a : -1.0,
              r.pipe ? r.pipe->leak_plus_minus.value_or(-1.0) : -1.0, r.at_end, r.method_note.c_str());
}

void count(Tally& t, const CorrelateResult& r, const Drawn& d, Family family, const char* method) {
  ++t.recordings;
  if (family != with_leak) {
    if (r.clear) ++t.clear;
    if (r.at_end != 0) {
      if (family == pump_only && r.at_end == d.pump_side) {
        ++t.end_right;
      } else {
        ++t.end_wrong;
      }
    }
    return;
  }
  if (!r.clear && r.at_end == 0) return;
  ++t.judged;
  // The recording keeps the pipe from A whichever side the pump is on.
  double length = 0.0;
  for (const SimSection& s : d.scene.sections) length += s.length;
  const double true_x = *d.scene.leak_position;
  // Negative: the noise reached A first.
  const double true_delay_ms =
      1000.0 * (travel_time(d.scene.sections, 0.0, true_x) - travel_time(d.scene.sections, true_x, length));
  if (r.at_end != 0) {
    // "The strongest source is at or beyond sensor X": the leak within its ± of X, or a pump
    // beyond X.
    ++t.at_end;
    const double from_sensor = r.at_end > 0 ? length - true_x : true_x;
    if (r.at_end == d.pump_side || (r.pipe && r.pipe->leak_plus_minus && from_sensor <= *r.pipe->leak_plus_minus)) {
      ++t.end_held;
    } else {
      show_miss(method, r, d, true_x, length);
    }
    return;
  }
  ++t.clear;
  if (r.interval_ms && std::fabs(r.fine_delay_ms - true_delay_ms) <= *r.interval_ms) ++t.delay_covered;
  if (r.pipe && r.pipe->leak_a && r.pipe->leak_plus_minus &&
      std::fabs(*r.pipe->leak_a - true_x) <= *r.pipe->leak_plus_minus) {
    ++t.place_covered;
  } else {
    show_miss(method, r, d, true_x, length);
  }
}

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

void measure_set(const char* name, std::uint64_t first_seed, int no_leak_each, int with_leak_count) {
  const LanguageTable lang;
  CorrelateState state;
  std::array<std::array<Tally, 4>, kMethods.size()> tallies{};
  const std::array<int, 4> counts{no_leak_each, no_leak_each, no_leak_each, with_leak_count};
  for (int f = 0; f < 4; ++f) {
    const auto family = static_cast<Family>(f);
    for (int i = 0; i < counts[static_cast<std::size_t>(f)]; ++i) {
      const Drawn d = draw(family, first_seed + static_cast<std::uint64_t>(i));
      const Recording rec = record(d);
      for (std::size_t m = 0; m < kMethods.size(); ++m) {
        const CorrelateResult r = run_correlation(state, rec, setup_of(d, kMethods[m]), lang);
        count(tallies[m][static_cast<std::size_t>(f)], r, d, family, kMethods[m]);
      }
    }
  }
  std::printf("\n%s set (seeds from %llu): %d recordings without a leak per family, %d with a leak\n", name,
              static_cast<unsigned long long>(first_seed), no_leak_each, with_leak_count);
  std::printf("False alarms, clear leak position without a leak (goal <= 1 %%); [at an end where nothing is]:\n");
  std::printf("%-8s %20s %20s %20s %20s\n", "method", "noise", "hum", "pump beyond", "all");
  for (std::size_t m = 0; m < kMethods.size(); ++m) {
    std::printf("%-8s", kMethods[m]);
    int clear = 0, wrong = 0, all = 0;
    for (int f = 0; f < 3; ++f) {
      const Tally& t = tallies[m][static_cast<std::size_t>(f)];
      char cell[64];
      std::snprintf(cell, sizeof cell, "%5.2f %% [%d]", percent(t.clear, t.recordings), t.end_wrong);
      std::printf(" %20s", cell);
      clear += t.clear;
      wrong += t.end_wrong;
      all += t.recordings;
    }
    char cell[64];
    std::snprintf(cell, sizeof cell, "%5.2f %% [%d] of %d", percent(clear, all), wrong, all);
    std::printf(" %20s   pump at its end: %d\n", cell, tallies[m][pump_only].end_right);
  }
  std::printf("Coverage of the 95 %% interval with a leak (goal >= 93 %%), velocity +/- %.0f %% included:\n",
              100.0 * kUncertainty);
  std::printf("%-8s %14s %16s %16s %18s\n", "method", "clear of n", "delay covered", "place covered",
              "at an end, held");
  for (std::size_t m = 0; m < kMethods.size(); ++m) {
    const Tally& t = tallies[m][with_leak];
    char a[32], b[32], c[32], e[32];
    std::snprintf(a, sizeof a, "%d of %d", t.clear, t.recordings);
    std::snprintf(b, sizeof b, "%5.1f %%", percent(t.delay_covered, t.clear));
    std::snprintf(c, sizeof c, "%5.1f %%", percent(t.place_covered, t.clear));
    std::snprintf(e, sizeof e, "%d of %d", t.end_held, t.at_end);
    std::printf("%-8s %14s %16s %16s %18s\n", kMethods[m], a, b, c, e);
  }
  std::fflush(stdout);
}

// One analysis of a recording with a leak and a pump, per method.
void BM_claims_analysis(benchmark::State& st) {
  static const Drawn d = [] {
    Drawn x = draw(with_leak, 7);
    x.scene.pump_snr_db = 0.0;
    x.pump_side = 1;
    return x;
  }();
  static const Recording rec = record(d);
  const char* method = kMethods[static_cast<std::size_t>(st.range(0))];
  const LanguageTable lang;
  CorrelateState state;
  for (auto _ : st) {
    const CorrelateResult r = run_correlation(state, rec, setup_of(d, method), lang);
    benchmark::DoNotOptimize(r.fine_delay_ms);
  }
  st.SetLabel(method);
}
BENCHMARK(BM_claims_analysis)->DenseRange(0, static_cast<int>(kMethods.size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* sets = std::getenv("BENCH_CLAIMS_SETS");
  const std::string only = sets ? sets : "";
  const char* scale_text = std::getenv("BENCH_CLAIMS_SCALE");
  const double scale = scale_text ? std::max(0.01, std::atof(scale_text)) : 1.0;
  const auto n = [&](int base) { return std::max(1, static_cast<int>(std::lround(base * scale))); };
  if (only.empty() || only == "development") measure_set("development", 1, n(120), n(200));
  if (only.empty() || only == "validation") measure_set("validation", 1000001, n(340), n(520));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
