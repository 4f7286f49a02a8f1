#pragma once
// A measurement engine over the simulated sensors in stepped mode: the test moves the sensors'
// clock, runs the audio requests by hand and fires Timer1 itself, so every cycle is
// deterministic and nothing sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "engine/measurement.h"
#include "dsp_fixture.h"

namespace tessaran::testing {

// Records the measurement calls too; hooks let a test act in the middle of a cycle.
class MeasurementDisplay : public RecordingDisplay {
 public:
  std::vector<std::string> statuses;  // every text shown in the red status bar
  std::string start_text;
  std::string duration;
  std::function<void()> on_time_signals;  // block_buf still holds the samples
  std::function<void()> on_correlation;   // a drawing inside the cycle

  void begin_measurement(bool mode_3d, const std::string& text) override {
    calls.push_back(mode_3d ? "begin3d" : "begin2d");
    start_text = text;
  }
  void end_measurement() override { calls.push_back("end"); }
  void show_duration(const std::string& text) override {
    calls.push_back("duration");
    duration = text;
  }
  void enable_spectrum_picture() override { calls.push_back("image2_on"); }
  void reset_measurement_view() override { calls.push_back("reset_view"); }
  void show_status_message(const std::string& text) override {
    RecordingDisplay::show_status_message(text);
    statuses.push_back(text);
  }
  void draw_time_signals() override {
    RecordingDisplay::draw_time_signals();
    if (on_time_signals) on_time_signals();
  }
  void draw_correlation(int slot) override {
    RecordingDisplay::draw_correlation(slot);
    if (on_correlation) on_correlation();
  }
  void draw_history_3d() override {
    RecordingDisplay::draw_history_3d();
    if (on_correlation) on_correlation();
  }
};

inline constexpr std::size_t kRecorderFrames = 8192;  // frames per buffer of Audio1

inline bool same_values(const std::vector<TComplex>& x, const std::vector<TComplex>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](TComplex a, TComplex b) { return a.re == b.re && a.im == b.im; });
}

// The latest block's own cross-spectrum, spec_a · spec_b, as the block step computes it.
inline std::vector<TComplex> latest_block_cross(const SignalData& s) {
  std::vector<TComplex> cross(s.spec_a.size());
  for (std::size_t k = 0; k < cross.size(); ++k) cross[k] = ComplexMul(s.spec_a[k], s.spec_b[k]);
  return cross;
}

class MeasurementTest : public ::testing::Test {
 protected:
  MeasurementTest() {
    lang.set(9, "Correlation running");
    lang.set(47, "3D correlation running");
    engine = std::make_unique<MeasurementEngine>(MeasurementSetup{
        sim, main, display, timer, lang, folder(), [this] { return now_days; }});
    engine->reset_all();
    display.calls.clear();
  }
  ~MeasurementTest() override {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::filesystem::path folder() {
    if (folder_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      folder_ = std::filesystem::temp_directory_path() /
                ("tessaran_meas_" + std::to_string(::getpid()) + "_" + info->name());
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
    }
    return folder_;
  }

  // The sensors record `frames` more frames; the main thread answers the audio requests in
  // between, as its event loop would. The date-time clock follows at the analysed rate.
  void feed(std::size_t frames) {
    while (frames > 0) {
      const std::size_t n = std::min<std::size_t>(frames, 1000);
      sim.advance_samples(n);
      main.drain();
      now_days += static_cast<double>(n) / kSampleRate / 86400.0;
      frames -= n;
    }
  }
  void feed_buffers(int n) { feed(static_cast<std::size_t>(n) * kRecorderFrames); }
  // Three buffers hold a whole block (two hold 32768 bytes per channel, 50 short of one).
  void cycle() {
    feed_buffers(3);
    engine->Timer1Timer();
  }

  std::filesystem::path folder_;
  SimPlatform sim{SimConfig{}, SimMode::stepped};
  ManualQueue main;
  MeasurementDisplay display;
  std::chrono::steady_clock::time_point clock_now{};
  IntervalTimer timer{kTimer1Interval, [this] { return clock_now; }};
  LanguageTable lang;
  double now_days = 45000.5;
  std::unique_ptr<MeasurementEngine> engine;
};

}  // namespace tessaran::testing
