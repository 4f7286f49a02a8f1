#pragma once
// A TAudio on the stepped simulation with a hand-driven main-thread queue, and signals whose
// every sample is known.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/Audio.h"
#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_platform.h"

namespace audio_test {

using namespace tessaran;

// Sensor A hears a(t), sensor B hears b(t), as functions of the frame number.
class FunctionSource : public SceneSource {
 public:
  FunctionSource(std::function<float(std::int64_t)> a, std::function<float(std::int64_t)> b)
      : a_(std::move(a)), b_(std::move(b)) {}
  void add(std::int64_t first, float* a, float* b, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) {
      a[i] += a_(first + static_cast<std::int64_t>(i));
      b[i] += b_(first + static_cast<std::int64_t>(i));
    }
  }

 private:
  std::function<float(std::int64_t)> a_, b_;
};

inline SimPlatform::SceneFactory scene_of(std::function<float(std::int64_t)> a, std::function<float(std::int64_t)> b) {
  return [a, b](const SimConfig&, double, std::uint64_t) {
    SensorScene scene;
    scene.add_source(std::make_unique<FunctionSource>(a, b));
    return scene;
  };
}

inline std::int16_t s16(const std::uint8_t* p, std::size_t index) {
  return static_cast<std::int16_t>(p[2 * index] | p[2 * index + 1] << 8);
}

// Everything OnRecord delivered, one entry per call.
struct Delivery {
  std::vector<std::uint8_t> left;
  std::vector<std::uint8_t> right;
  bool has_right = false;
};

// A fresh folder of the running test's own (tests run in parallel processes), removed at the end.
class TestFolder {
 public:
  TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("tessaran_audio_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() {
    audio.OnRecord = [this](TRecorder&, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t size) {
      Delivery d;
      d.left.assign(LP, LP + size);
      if (RP != nullptr) d.right.assign(RP, RP + size);
      d.has_right = RP != nullptr;
      deliveries.push_back(std::move(d));
    };
    audio.Player().PlayFolder = folder();
  }

  // A folder of this test's own, for PLAY.TMP and recordings.
  const std::filesystem::path& folder() const { return folder_.path(); }

  // The correlator's recorder set-up.
  void correlator_format(std::uint16_t rate = 6000) {
    TRecorder& r = audio.Recorder();
    r.SetBitsPerSample(TBPS::_16);
    r.SetChannels(TChannels::Stereo);
    r.SetSampleRate(rate);
    r.SetSplitChannels(true);
    r.SetTrigLevel(0);
    r.SetTriggered(false);
  }

  // One buffer comes back from the device, then the main thread handles the requests.
  bool step() {
    const bool completed = sim.complete_next_buffer();
    main.drain();
    return completed;
  }

  TestFolder folder_;
  SimPlatform sim;
  ManualQueue main;
  TAudio audio{sim, main};
  std::vector<Delivery> deliveries;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace audio_test
