#pragma once
// The devices of SimPlatform. The platform's clock advances them while it holds its registry
// lock; each device's own lock covers its queue and the callbacks it makes, so a callback must
// not call into the simulation.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "audio/platform/audio_platform.h"
#include "audio/platform/header_queue.h"
#include "audio/sim/sensor_scene.h"

namespace tessaran {

class SimPlatform;

// Frames due for a device running at `rate` since `start` (real-time mode).
class RealTimeClock {
 public:
  explicit RealTimeClock(std::uint32_t rate) : rate_(rate), start_(std::chrono::steady_clock::now()) {}
  std::size_t due(std::chrono::steady_clock::time_point now);

 private:
  std::uint32_t rate_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t done_ = 0;
};

class SimWaveIn final : public WaveInDevice {
 public:
  SimWaveIn(SimPlatform& sim, const WAVEFORMATEX& format, WaveCallback callback, SensorScene scene);
  ~SimWaveIn() override;

  MMRESULT prepare_header(WAVEHDR& hdr) override;
  MMRESULT unprepare_header(WAVEHDR& hdr) override;
  MMRESULT add_buffer(WAVEHDR& hdr) override;
  MMRESULT start() override;
  MMRESULT reset() override;
  MMRESULT close() override;

  void advance(std::size_t frames);
  void advance_real_time(std::chrono::steady_clock::time_point now) { advance(clock_.due(now)); }
  std::size_t frames_to_next_buffer();  // SIZE_MAX when none is filling
  void vanish();
  void give_up(const std::string& why);
  std::string fault() const override;

 private:
  std::uint32_t capacity(const WAVEHDR& hdr) const;  // whole frames, in bytes
  void complete_front(std::uint32_t bytes);

  SimPlatform& sim_;
  WAVEFORMATEX format_;
  WaveCallback callback_;
  SensorScene scene_;
  RealTimeClock clock_;
  std::mutex mutex_;
  HeaderQueue queue_;
  bool started_ = false;
  bool closed_ = false;
  std::uint32_t fill_ = 0;  // bytes in the front buffer
  bool given_up_ = false;
  mutable std::mutex fault_mutex_;  // fault() is asked from inside the callbacks
  std::string fault_;
};

class SimWaveOut final : public WaveOutDevice {
 public:
  SimWaveOut(SimPlatform& sim, const WAVEFORMATEX& format, WaveCallback callback);
  ~SimWaveOut() override;

  MMRESULT prepare_header(WAVEHDR& hdr) override;
  MMRESULT unprepare_header(WAVEHDR& hdr) override;
  MMRESULT write(WAVEHDR& hdr) override;
  MMRESULT pause() override;
  MMRESULT restart() override;
  MMRESULT reset() override;
  MMRESULT break_loop() override { return MMSYSERR_NOERROR; }
  MMRESULT close() override;

  void advance(std::size_t frames);
  void advance_real_time(std::chrono::steady_clock::time_point now) { advance(clock_.due(now)); }
  std::size_t frames_to_next_buffer();

 private:
  void complete_front();

  SimPlatform& sim_;
  WAVEFORMATEX format_;
  WaveCallback callback_;
  RealTimeClock clock_;
  std::mutex mutex_;
  HeaderQueue queue_;
  bool paused_ = false;
  bool closed_ = false;
  std::uint32_t consumed_ = 0;  // bytes of the front buffer played
};

}  // namespace tessaran
