#pragma once
// A measurement engine over the test sound card inside ALSA: each test writes an ALSA
// configuration that defines the card (rates, formats, channels, signal, faults), points
// ALSA_CONFIG_PATH at it, and lets the real ALSA backend open the card by name. The main
// thread is this test's loop: it runs the audio requests as they come and fires Timer1 at the
// program's interval on the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include "audio/alsa/alsa_platform.h"
#include "audio/post_to_main.h"
#include "audio/recorder.h"
#include "engine/measurement.h"
#include "tests/dsp/measurement_fixture.h"

namespace tessaran::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The name the device list shows: a USB card, as the start window's check expects one.
inline constexpr const char* kCardTitle = "USB Audio CODEC (Tessaran test card): USB Audio";
inline constexpr double kLeakDelayUs = 7500;  // sensor B hears the leak 7.5 ms after A: 45 samples

class CardTest : public ::testing::Test {
 protected:
  CardTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string("tessaran_card_") + std::to_string(::getpid()) + "_" + std::to_string(++counter());
    folder_ = std::filesystem::temp_directory_path() /
              ("tessaran_card_" + std::to_string(::getpid()) + "_" + info->name());
    for (char& ch : name_)
      if (ch == '/') ch = '_';
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) old_config_ = old;
    lang.set(9, "Correlation running");
    lang.set(47, "3D correlation running");
    lang.set(kTextMonoDevice, "Only one input channel");
  }
  ~CardTest() override {
    engine.reset();
    platform.reset();
    if (old_config_.empty())
      unsetenv("ALSA_CONFIG_PATH");
    else
      setenv("ALSA_CONFIG_PATH", old_config_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // Defines the card with `params` (the plugin's keys, e.g. "rates \"48000\" channels 2") and
  // builds the engine over it; the card is the engine's capture device, as chosen by name.
  // With a `selector` name, the card has a mixer too (the same name as a control device) whose
  // capture-source control is called so.
  void open_card(const std::string& params, bool continuous = true, const std::string& selector = {}) {
    const auto conf = folder_ / "asound.conf";
    std::ofstream(conf) << "pcm_type.tessaran_test { lib \"" << TESSARAN_TEST_CARD_PLUGIN << "\" }\n"
                        << "ctl_type.tessaran_test { lib \"" << TESSARAN_TEST_CARD_PLUGIN << "\" }\n"
                        << "pcm." << name_ << " { type tessaran_test report \"" << report_file().string()
                        << "\" " << params << " }\n"
                        << "ctl." << name_ << " { type tessaran_test source_name \"" << selector << "\" }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    std::vector<AlsaDevice> mixers;
    if (!selector.empty()) mixers.emplace_back(name_, kCardTitle);
    platform = std::make_unique<AlsaPlatform>(
        std::vector<AlsaDevice>{AlsaPlatform::describe_capture(name_, kCardTitle)}, std::vector<AlsaDevice>{},
        std::move(mixers));
    engine = std::make_unique<MeasurementEngine>(
        MeasurementSetup{*platform, main, display, timer, lang, folder_, {}});
    engine->reset_all();
    engine->set_continuous_recording(continuous);
    engine->Audio1().SetAudioDeviceID(0);
    engine->StockAudioRecorder1().SetAudioDeviceID(0);
    display.on_time_signals = [this] { blocks.push_back(engine->signal().block_buf); };
  }

  // The program's main loop until `done` or `limit`: requests as they arrive, Timer1 when due.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      main.process_messages(10ms);
      if (timer.due()) engine->Timer1Timer();
    }
    return true;
  }
  void run_for(std::chrono::milliseconds t) {
    run_until([] { return false; }, t);
  }

  bool measuring() const { return engine->state().streaming_on && timer.enabled(); }

  // Lines the card wrote at each hw_params: "rate R channels C format F".
  std::vector<std::string> card_report() const {
    std::vector<std::string> lines;
    std::ifstream in(report_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::filesystem::path report_file() const { return folder_ / "card_report.txt"; }

  // Delay between the channels of the latest result, in samples at the measurement rate:
  // positive when sensor B heard the noise later.
  int peak_lag() const { return engine->signal().centre_index - engine->corr().peak_index; }

  static int& counter() {
    static int n = 0;
    return n;
  }

  std::string name_;
  std::filesystem::path folder_;
  std::string old_config_;
  std::unique_ptr<AlsaPlatform> platform;
  ManualQueue main;
  MeasurementDisplay display;
  // Ticks more often than the program's 2 s, so that a block is processed soon after it is
  // whole; the tests of how fast a fault ends the measurement use the program's interval.
  IntervalTimer timer{500ms};
  LanguageTable lang;
  std::unique_ptr<MeasurementEngine> engine;
  std::vector<std::vector<TComplex>> blocks;  // block_buf of each processed block
};

// The 16-bit samples of a wave file written by the recorder, with its header checked against
// the file's length.
struct WaveCheck {
  bool sizes_right = false;
  std::uint16_t channels = 0, rate = 0;
  std::uint32_t data_bytes = 0;
};

inline WaveCheck check_wave(const std::filesystem::path& p) {
  WaveCheck w;
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> h(44);
  if (!in.read(reinterpret_cast<char*>(h.data()), 44)) return w;
  const auto u32 = [&](int at) {
    return static_cast<std::uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24);
  };
  const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(p));
  w.channels = static_cast<std::uint16_t>(h[22] | h[23] << 8);
  w.rate = static_cast<std::uint16_t>(h[24] | h[25] << 8);
  w.data_bytes = u32(40);
  w.sizes_right = u32(4) == size - 8 && u32(40) == size - 44;
  return w;
}

}  // namespace tessaran::testing
