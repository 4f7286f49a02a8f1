#pragma once
// One open ALSA PCM (capture or playback) with its service thread. The thread alone does the
// PCM's I/O and the reset, so the main thread only queues buffers and sends commands; buffers
// come back through the callback on the service thread, in the order they were queued.
// Capture runs at one of the card's own rates and formats and is converted to the requested
// one by CaptureConverter (anti-alias filtered); where the card offers none, and for playback,
// ALSA's plug layer converts. Overruns are recovered and counted; a capture that cannot be
// recovered or gives no data for two of ALSA's buffer lengths ends with a fault text.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa/capture_converter.h"
#include "audio/alsa/pcm_setup.h"
#include "audio/platform/audio_platform.h"
#include "audio/platform/header_queue.h"

namespace tessaran {

class AlsaStream final : public WaveInDevice, public WaveOutDevice {
 public:
  // `volume` (low 16 bits left, high 16 bits right) scales what a playback stream plays.
  // A capture PCM that offers none of the usual rates is replaced by `fallback_pcm` (the
  // card's "plughw" device) when one is given.
  static MMRESULT open(const std::string& pcm_name, bool capture, const WAVEFORMATEX& format,
                       WaveCallback callback, const std::atomic<std::uint32_t>* volume,
                       std::unique_ptr<AlsaStream>& stream, const std::string& fallback_pcm = {});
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
  unsigned overruns() const override { return overruns_; }
  std::string fault() const override;

  // The card's side of a capture converted by this program; nullptr where ALSA converts.
  const CaptureConverter* converter() const { return converter_.get(); }

 private:
  enum class Command { none, start, pause, restart, reset, quit };

  AlsaStream(snd_pcm_t* pcm, bool capture, const WAVEFORMATEX& format, WaveCallback callback,
             const std::atomic<std::uint32_t>* volume, const PcmTiming& timing);
  static int open_capture(const std::string& pcm_name, const std::string& fallback_pcm,
                          const WAVEFORMATEX& format, snd_pcm_t*& pcm, PcmTiming& timing,
                          std::unique_ptr<CaptureConverter>& converter);
  MMRESULT enqueue(WAVEHDR& hdr);
  MMRESULT command(Command c);
  void run();
  void execute(Command c, std::unique_lock<std::mutex>& lock);
  bool transfer(WAVEHDR& hdr);  // true when the buffer is complete
  snd_pcm_sframes_t capture_converted(std::uint8_t* data, snd_pcm_uframes_t frames);
  bool stalled();  // no capture data for two ALSA buffer lengths
  void fail(const std::string& text);
  snd_pcm_sframes_t play(const std::uint8_t* data, snd_pcm_uframes_t frames);
  bool recover(snd_pcm_sframes_t error);
  void give_back(std::unique_lock<std::mutex>& lock, std::uint32_t bytes);
  void stop_thread();

  snd_pcm_t* pcm_;
  const bool capture_;
  const WAVEFORMATEX format_;
  const WaveCallback callback_;
  const std::atomic<std::uint32_t>* volume_;
  std::vector<std::uint8_t> scratch_;  // volume-scaled samples of one write / card frames read
  const PcmTiming timing_;
  std::unique_ptr<CaptureConverter> converter_;
  std::atomic<unsigned> overruns_{0};
  std::chrono::steady_clock::time_point last_data_;  // service thread only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  HeaderQueue queue_;
  Command pending_ = Command::none;
  bool running_ = false;  // capture started / playback not paused
  bool lost_ = false;     // the device went away; only reset and close still work
  std::string fault_;     // why, for the operator
  bool closed_ = false;
  std::uint32_t done_bytes_ = 0;  // of the front buffer
  std::thread thread_;
};

}  // namespace tessaran
