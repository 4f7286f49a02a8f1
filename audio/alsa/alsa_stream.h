#pragma once
// One open ALSA playback PCM with its service thread. The thread alone does the PCM's I/O and
// the reset, so the main thread only queues buffers and sends commands; buffers come back
// through the callback on the service thread, in the order they were queued. ALSA's plug layer
// converts the format. (Capture: audio/alsa/capture_hub.h.)
#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa/pcm_setup.h"
#include "audio/platform/audio_platform.h"
#include "audio/platform/header_queue.h"

namespace tessaran {

class AlsaStream final : public WaveOutDevice {
 public:
  // `volume` (low 16 bits left, high 16 bits right) scales what is played.
  static MMRESULT open(const std::string& pcm_name, const WAVEFORMATEX& format, WaveCallback callback,
                       const std::atomic<std::uint32_t>* volume, std::unique_ptr<AlsaStream>& stream);
  ~AlsaStream() override;

  MMRESULT prepare_header(WAVEHDR& hdr) override;
  MMRESULT unprepare_header(WAVEHDR& hdr) override;
  MMRESULT write(WAVEHDR& hdr) override { return enqueue(hdr); }
  MMRESULT pause() override { return command(Command::pause); }
  MMRESULT restart() override { return command(Command::restart); }
  MMRESULT reset() override { return command(Command::reset); }
  MMRESULT break_loop() override { return MMSYSERR_NOERROR; }
  MMRESULT close() override;
  // Why the device stopped playing; empty while it works.
  std::string fault() const;

 private:
  enum class Command { none, pause, restart, reset, quit };

  AlsaStream(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback,
             const std::atomic<std::uint32_t>* volume);
  MMRESULT enqueue(WAVEHDR& hdr);
  MMRESULT command(Command c);
  void run();
  void execute(Command c, std::unique_lock<std::mutex>& lock);
  bool transfer(WAVEHDR& hdr);  // true when the buffer is complete
  void fail(const std::string& text);
  snd_pcm_sframes_t play(const std::uint8_t* data, snd_pcm_uframes_t frames);
  bool recover(snd_pcm_sframes_t error);
  void give_back(std::unique_lock<std::mutex>& lock);
  void stop_thread();

  snd_pcm_t* pcm_;
  const WAVEFORMATEX format_;
  const WaveCallback callback_;
  const std::atomic<std::uint32_t>* volume_;
  std::vector<std::uint8_t> scratch_;  // volume-scaled samples of one write

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  HeaderQueue queue_;
  Command pending_ = Command::none;
  bool running_ = true;  // not paused
  bool lost_ = false;    // the device went away; only reset and close still work
  std::string fault_;    // why, for the operator
  bool closed_ = false;
  std::uint32_t done_bytes_ = 0;  // of the front buffer
  std::thread thread_;
};

}  // namespace tessaran
