// Blocks per minute of a live measurement over the simulated sensors.
//  - anchor, the restarting cycle (the setting off): the recorder restarted around every block,
//    Timer1's schedule run on the stepped simulation's clock for the same span of sound (so it
//    takes seconds, not minutes); its blocks per minute and its peak;
//  - continuous recording, in real time: the engine, the simulated sound card's service thread
//    and Timer1 as the window runs them, for the whole span; blocks per minute without overlap
//    (the program's own method) and with 50 % overlap (the automatic method), how many of the
//    whole blocks recorded by the end were processed (the rest waits for the next tick), the
//    peak against the restarting cycle with the same method, the longest tick, the most bytes a
//    stream held after a tick, and the resident memory after the first block and at the end.
// The span is 300 s; TESSARAN_LIVE_SECONDS or --live_seconds=N shortens it for a quick check.
// A 2D measurement (averaging) of the default simulated leak at -6 dB.
#include <benchmark/benchmark.h>

#include "bench/common/best_time_reporter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "lang/Usprache.h"
#include "audio/post_to_main.h"
#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_platform.h"
#include "dsp/display.h"
#include "engine/measurement.h"
#include "pipe/leak_position.h"

namespace {

using namespace tessaran;
using Clock = std::chrono::steady_clock;

double g_seconds = 300.0;

enum Method { method_plain = 0, method_auto = 1 };
const char* const kMethodName[] = {"plain", "auto"};

struct RunResult {
  bool done = false;
  int blocks = 0;
  std::size_t recorded_blocks = 0;  // whole blocks in what was recorded by the end
  int peak = 0;
  double longest_tick_ms = 0.0;
  std::size_t most_held = 0;  // bytes of stream A after a tick
  long rss_start_kb = 0;
  long rss_end_kb = 0;
  double per_minute() const { return blocks / (g_seconds / 60.0); }
};
RunResult g_restarting[2];
RunResult g_live[2];

SimConfig bench_config() {
  SimConfig c;
  c.snr_db = -6.0;
  return c;
}

// A field of /proc/self/status in kB (VmRSS); 0 where there is none.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

std::filesystem::path bench_folder() {
  auto p = std::filesystem::temp_directory_path() / ("tessaran-bench-live-" + std::to_string(::getpid()));
  std::filesystem::create_directories(p);
  return p;
}

// The simulated pipe on the correlation axis, as the operator enters it.
void enter_pipe(MeasurementEngine& e, const SimConfig& config) {
  PipeModel& pipe = e.pipe();
  pipe.section_count = 1;
  pipe.pipe_sections[0].length = static_cast<float>(config.sections[0].length);
  pipe.pipe_sections[0].vel = static_cast<int>(config.sections[0].velocity);
  pipe.total_length = pipe.pipe_sections[0].length;
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, e.signal());
}

// An engine over the simulated sensors with a clock of its own choosing: the stepped
// simulation's for the restarting cycle, the steady clock for the real-time runs.
struct Bench {
  Bench(SimMode mode, const std::filesystem::path& temp, Method method, bool continuous)
      : sim(bench_config(), mode),
        timer(kTimer1Interval, mode == SimMode::stepped ? IntervalTimer::Clock([this] { return sim_now; })
                                                        : IntervalTimer::Clock()),
        engine(std::make_unique<MeasurementEngine>(
            MeasurementSetup{sim, main, display, timer, lang, temp, [this] { return sim_seconds / 86400.0; }})) {
    engine->reset_all();
    enter_pipe(*engine, sim.config());
    engine->set_correlation_method(weighting_plain, method == method_auto);
    engine->set_continuous_recording(continuous);
  }

  SimPlatform sim;
  ManualQueue main;
  NullDisplay display;
  Clock::time_point sim_now{};
  double sim_seconds = 0.0;
  IntervalTimer timer;
  LanguageTable lang;
  std::unique_ptr<MeasurementEngine> engine;
};

// The restarting cycle for g_seconds of sound, Timer1 on the simulation's clock.
void BM_restarting_cycle(benchmark::State& state) {
  const auto method = static_cast<Method>(state.range(0));
  const std::filesystem::path temp = bench_folder();
  RunResult r;
  for (auto _ : state) {
    Bench b(SimMode::stepped, temp, method, false);
    b.engine->correlation_button();
    constexpr std::size_t kStep = 100;  // frames: ticks land within 17 ms of their time
    while (b.sim_seconds < g_seconds) {
      b.sim.advance_samples(kStep);
      b.main.drain();
      b.sim_seconds += static_cast<double>(kStep) / kSampleRate;
      b.sim_now = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(b.sim_seconds)));
      if (b.timer.due()) b.engine->Timer1Timer();
    }
    r.blocks = b.engine->signal().block_count;
    r.peak = b.engine->corr().peak_index;
    b.engine->stop_corr();
  }
  r.done = true;
  g_restarting[method] = r;
  state.SetLabel(kMethodName[method]);
  state.counters["blocks_per_min"] = r.per_minute();
  state.counters["peak"] = r.peak;
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
}
BENCHMARK(BM_restarting_cycle)->Arg(method_plain)->Arg(method_auto)->Iterations(1)->Unit(benchmark::kSecond);

// The continuous recording in real time for g_seconds, driven as the window's event loop does.
void BM_continuous(benchmark::State& state) {
  const auto method = static_cast<Method>(state.range(0));
  const std::filesystem::path temp = bench_folder();
  RunResult r;
  for (auto _ : state) {
    Bench b(SimMode::real_time, temp, method, true);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_seconds));
    b.engine->correlation_button();
    while (Clock::now() < end) {
      b.main.process_messages(std::chrono::milliseconds(5));
      b.sim_seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!b.timer.due()) continue;
      const Clock::time_point t0 = Clock::now();
      b.engine->Timer1Timer();
      r.longest_tick_ms = std::max(r.longest_tick_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      r.most_held = std::max(r.most_held, b.engine->state().stream_a->held());
      if (r.rss_start_kb == 0 && b.engine->signal().block_count > 0) r.rss_start_kb = status_kb("VmRSS");
    }
    r.blocks = b.engine->signal().block_count;
    const std::size_t recorded = b.engine->state().stream_a->size();
    if (recorded >= kBlockStreamBytes) r.recorded_blocks = (recorded - kBlockStreamBytes) / b.engine->block_hop_bytes() + 1;
    r.peak = b.engine->corr().peak_index;
    r.rss_end_kb = status_kb("VmRSS");
    b.engine->stop_corr();
  }
  r.done = true;
  g_live[method] = r;
  state.SetLabel(method == method_auto ? "auto, 50 % overlap" : "plain, no overlap");
  state.counters["blocks_per_min"] = r.per_minute();
  state.counters["peak"] = r.peak;
  state.counters["longest_tick_ms"] = r.longest_tick_ms;
  state.counters["most_held_bytes"] = static_cast<double>(r.most_held);
  state.counters["rss_start_kB"] = static_cast<double>(r.rss_start_kb);
  state.counters["rss_end_kB"] = static_cast<double>(r.rss_end_kb);
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
}
BENCHMARK(BM_continuous)->Arg(method_plain)->Arg(method_auto)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --live_seconds=N is this program's own; the rest goes to the benchmark library.
void take_duration(int& argc, char** argv) {
  if (const char* env = std::getenv("TESSARAN_LIVE_SECONDS")) g_seconds = std::atof(env);
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--live_seconds=", 15) == 0) {
      g_seconds = std::atof(argv[i] + 15);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (!(g_seconds > 0.0)) g_seconds = 300.0;
}

void print_summary() {
  const SimConfig config = bench_config();
  const LeakDelays d = leak_delays(config, kSampleRate);
  const int expected = kCentreIndex - static_cast<int>(d.b - d.a);
  const double offered = g_seconds * kSampleRate / kBlockLen / (g_seconds / 60.0);
  std::printf("\n%.0f s of sound; the sound card offers %.1f blocks a minute (%.1f with 50 %% overlap); "
              "the simulated leak's peak is at index %d\n",
              g_seconds, offered, 2.0 * offered, expected);
  for (int m : {method_plain, method_auto}) {
    const RunResult& restarting = g_restarting[m];
    const RunResult& live = g_live[m];
    if (!live.done) continue;
    std::printf("%-5s continuous: %.1f blocks/min", kMethodName[m], live.per_minute());
    if (restarting.done && restarting.blocks > 0)
      std::printf(" = %.2f x the restarting cycle (%.1f blocks/min)", live.per_minute() / restarting.per_minute(), restarting.per_minute());
    std::printf("; %d of the %zu whole blocks recorded by the end; peak %d", live.blocks, live.recorded_blocks,
                live.peak);
    if (restarting.done) std::printf(" (the restarting cycle %d, difference %d)", restarting.peak, live.peak - restarting.peak);
    std::printf("\n      longest tick %.1f ms; stream A held at most %zu bytes after a tick; RSS %ld kB after the "
                "first block, %ld kB at the end (%+ld kB)\n",
                live.longest_tick_ms, live.most_held, live.rss_start_kb, live.rss_end_kb,
                live.rss_end_kb - live.rss_start_kb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  take_duration(argc, argv);
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  print_summary();
  return 0;
}
