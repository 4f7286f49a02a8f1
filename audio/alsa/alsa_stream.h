#pragma once
// One open ALSA PCM (capture or playback) with its service thread. The thread alone does the
// PCM's I/O and the reset, so the main thread only queues buffers and sends commands; buffers
// come back through the callback on the service thread, in the order they were queued.
// Interleaved U8 or S16_LE at the requested rate (the "plug" layer converts), xruns recovered.
#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/platform/audio_platform.h"
#include "audio/platform/header_queue.h"

namespace tessaran {

class AlsaStream final : public WaveInDevice, public WaveOutDevice {
 public:
  // `volume` (low 16 bits left, high 16 bits right) scales what a playback stream plays.
  static MMRESULT open(const std::string& pcm_name, bool capture, const WAVEFORMATEX& format,
                       WaveCallback callback, const std::atomic<std::uint32_t>* volume,
                       std::unique_ptr<AlsaStream>& stream);
  ~AlsaStream() override;

  MMRESULT prepare_header(WAVEHDR& hdr) override;
  MMRESULT unprepare_header(WAVEHDR& hdr) override;
  MMRESULT add_buffer(WAVEHDR& hdr) override { return enqueue(hdr); }
  MMRESULT write(WAVEHDR& hdr) override { return enqueue(hdr); }
  MMRESULT start() override { return command(Command::start); }
  MMRESULT pause() override { return command(Command::pause); }
  MMRESULT restart() override { return command(Command::restart); }
  MMRESULT reset() override { return command(Command::reset); }
  MMRESULT break_loop() override { return MMSYSERR_NOERROR; }
  MMRESULT close() override;

 private:
  enum class Command { none, start, pause, restart, reset, quit };

  AlsaStream(snd_pcm_t* pcm, bool capture, const WAVEFORMATEX& format, WaveCallback callback,
             const std::atomic<std::uint32_t>* volume);
  MMRESULT enqueue(WAVEHDR& hdr);
  MMRESULT command(Command c);
  void run();
  void execute(Command c, std::unique_lock<std::mutex>& lock);
  bool transfer(WAVEHDR& hdr);  // true when the buffer is complete
  snd_pcm_sframes_t play(const std::uint8_t* data, snd_pcm_uframes_t frames);
  bool recover(snd_pcm_sframes_t error);
  void give_back(std::unique_lock<std::mutex>& lock, std::uint32_t bytes);
  void stop_thread();

  snd_pcm_t* pcm_;
  const bool capture_;
  const WAVEFORMATEX format_;
  const WaveCallback callback_;
  const std::atomic<std::uint32_t>* volume_;
  std::vector<std::uint8_t> scratch_;  // volume-scaled samples of one write

  std::mutex mutex_;
  std::condition_variable wake_;
  HeaderQueue queue_;
  Command pending_ = Command::none;
  bool running_ = false;  // capture started / playback not paused
  bool lost_ = false;     // the device went away; only reset and close still work
  bool closed_ = false;
  std::uint32_t done_bytes_ = 0;  // of the front buffer
  std::thread thread_;
};

}  // namespace tessaran
