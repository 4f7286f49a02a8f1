// tessaran-demo: first one correlation of a made-up block (block_demo.cpp), then a live 2D
// measurement over the simulated sensors, in real time. Sensor A and B
// hear a leak 41.5 m from A on a pipe of 120 m ductile iron (1250 m/s); the measurement engine
// records both channels, runs a cycle on every Timer1 tick that finds a whole block, and after
// each block prints the correlation peak, its delay and the leak's distance from A and B.
// Three blocks take about 18 s (a block every ~6 s: three recorder buffers of 1.37 s, read on
// the next 2 s tick).
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "lang/Usprache.h"
#include "cli/block_demo.h"
#include "audio/post_to_main.h"
#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_platform.h"
#include "dsp/correlation.h"
#include "dsp/display.h"
#include "engine/measurement.h"
#include "dsp/quality.h"
#include "pipe/leak_position.h"
#include "pipe/units.h"

namespace {

using namespace tessaran;
using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 3;
constexpr std::chrono::seconds kGiveUpAfter{40};  // a measurement that delivers no blocks
constexpr int kEndMarginPercent = 10;             // the settings' default tolerance

// Prints what the status bar would show; draws nothing.
class ConsoleDisplay final : public NullDisplay {
 public:
  void show_status_message(const std::string& text) override {
    if (!text.empty()) std::printf("  status: %s\n", text.c_str());
  }
};

std::string one_decimal(double value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return std::string(buf, res.ptr);
}

// The simulated pipe entered as the operator would: one section, laid onto the correlation axis.
void enter_pipe(MeasurementEngine& engine, const SimConfig& config) {
  PipeModel& pipe = engine.pipe();
  pipe.section_count = 1;
  Tsection& s = pipe.pipe_sections[0];
  s.length = static_cast<float>(config.sections[0].length);
  s.vel = static_cast<int>(config.sections[0].velocity);
  s.material = "ductile iron";
  pipe.total_length = s.length;
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, engine.signal());
  compute_end_margin(pipe, kEndMarginPercent);
}

void print_block(MeasurementEngine& engine, const LanguageTable& lang, double seconds) {
  SignalData& s = engine.signal();
  const CorrelationState& c = engine.corr();
  const Units units = set_units(0);
  const float quality = get_q(s);
  const DistanceLabels labels =
      calc_distance(engine.pipe(), DistanceEnv{s, c, quality, 0, units, lang});
  std::printf("Block %d after %4.1f s: peak index %d, delay %s ms, leak %s from A, %s from B, quality %d\n",
              s.block_count, seconds, c.peak_index,
              one_decimal(index_delay(c.peak_index, s.centre_index, s.sample_rate)).c_str(),
              labels.L_a.c_str(), labels.L_b.c_str(), static_cast<int>(quality));
}

int run() {
  const SimConfig config;
  const LeakDelays delays = leak_delays(config, kSampleRate);
  std::printf("Simulated sensors: %.0f m pipe at %.0f m/s, leak %s m from A (B hears it %ld samples after A)\n",
              config.sections[0].length, config.sections[0].velocity, one_decimal(config.leak_position).c_str(),
              delays.b - delays.a);

  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("tessaran-demo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(temp);
  int blocks = 0;
  {
    SimPlatform sim(config, SimMode::real_time);
    ManualQueue main_thread;
    ConsoleDisplay display;
    IntervalTimer timer1;
    LanguageTable lang;
    auto engine = std::make_unique<MeasurementEngine>(
        MeasurementSetup{sim, main_thread, display, timer1, lang, temp, {}});
    engine->reset_all();
    enter_pipe(*engine, config);

    const Clock::time_point start = Clock::now();
    engine->correlation_button();
    while (blocks < kBlocks && Clock::now() - start < kGiveUpAfter) {
      main_thread.process_messages(std::chrono::milliseconds(20));
      if (!timer1.due()) continue;
      engine->Timer1Timer();
      if (engine->signal().block_count == blocks) continue;
      blocks = engine->signal().block_count;
      print_block(*engine, lang, std::chrono::duration<double>(Clock::now() - start).count());
    }
    engine->stop_corr();
    std::error_code ec;
    const auto wav_bytes = std::filesystem::file_size(engine->temp_wave(), ec);
    std::printf("Recorded %s s to temp.wav (16-bit stereo, 8000 Hz) in %s\n",
                ec ? "0" : one_decimal(static_cast<double>(wav_bytes - 44) / (8000 * 4)).c_str(),
                engine->duration_text().c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
  if (blocks < kBlocks) {
    std::fprintf(stderr, "tessaran-demo: only %d of %d blocks arrived\n", blocks, kBlocks);
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  try {
    if (const int rc = run_block_demo(); rc != 0) return rc;
    std::printf("\n");
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaran-demo: %s\n", e.what());
    return 1;
  }
}
