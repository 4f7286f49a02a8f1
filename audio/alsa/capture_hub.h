#pragma once
// One open capture PCM that feeds every recorder of this program that records from it. A USB
// card's "hw" device can be opened once only, yet a measurement records it twice at once: the
// analysis at 6000 Hz and the parallel recording (temp.wav) at 8000 Hz. So the card is opened
// once, at one of its own rates, and each recorder gets its own conversion, buffers and start
// and reset; the card runs while any of them records.
//
// Threads: one service thread per hub does all of the PCM's I/O, resets and starts; recorders
// only queue buffers and send commands. Buffers come back through each recorder's callback on
// that thread, in the order they were queued. Overruns are the card's and are counted for
// every recorder that was open then; a capture that cannot be recovered, gives no data for two
// of ALSA's buffer lengths, or whose device went away ends every recorder with a fault text.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

class CaptureClient;

class CaptureHub {
 public:
  // Opens `pcm_name` for a first recorder of `format`: at a rate and format of the card's own,
  // converted here; where the card offers none, `fallback_pcm` (its "plughw" twin, if given)
  // at exactly `format`. `on_failure` runs (on the service thread) when the capture could not
  // be recovered: the device may have gone away.
  static MMRESULT open(const std::string& pcm_name, const std::string& fallback_pcm, const WAVEFORMATEX& format,
                       std::function<void()> on_failure, std::shared_ptr<CaptureHub>& hub);
  ~CaptureHub();
  CaptureHub(const CaptureHub&) = delete;
  CaptureHub& operator=(const CaptureHub&) = delete;

  // A recorder of `format` on this card. WAVERR_BADFORMAT when the card, as it runs, cannot
  // give that format (more channels; another rate where ALSA converts); MMSYSERR_NODRIVER
  // once the card has failed.
  static MMRESULT attach(const std::shared_ptr<CaptureHub>& hub, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<CaptureClient>& client);

  // The card's side; `converted()` false where ALSA's plug layer converts.
  const CardFormat& card() const { return card_; }
  bool converted() const { return !plug_; }
  bool failed() const;

 private:
  friend class CaptureClient;
  struct Client;
  enum class Command { none, start, reset, quit };

  CaptureHub(snd_pcm_t* pcm, const CardFormat& card, bool plug, const PcmTiming& timing,
             std::function<void()> on_failure);
  MMRESULT command(Command c, Client* who);
  void run();
  void execute(Command c, Client* who, std::unique_lock<std::mutex>& lock);
  bool any_running() const;
  snd_pcm_sframes_t read_card();  // unlocked: frames into scratch_, or an ALSA error
  void deliver(std::size_t frames, std::unique_lock<std::mutex>& lock);
  void fill(Client& c, std::unique_lock<std::mutex>& lock);
  void give_back(Client& c, std::unique_lock<std::mutex>& lock, std::uint32_t bytes);
  void give_back_all(Client& c, std::unique_lock<std::mutex>& lock);
  void handle_error(snd_pcm_sframes_t error, std::unique_lock<std::mutex>& lock);
  void fail(const std::string& text, std::unique_lock<std::mutex>& lock);

  snd_pcm_t* pcm_;
  const CardFormat card_;
  const bool plug_;
  const PcmTiming timing_;
  const std::function<void()> on_failure_;
  std::vector<std::uint8_t> scratch_;  // card frames of one read; service thread only
  std::atomic<unsigned> overruns_{0};
  std::chrono::steady_clock::time_point last_data_;  // service thread only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Client>> clients_;
  Command pending_ = Command::none;
  Client* pending_client_ = nullptr;
  bool pcm_running_ = false;
  bool lost_ = false;
  std::string fault_;
  const Client* calling_ = nullptr;  // whose callback runs now (unlocked)
  std::thread thread_;
};

// One recorder's side of a hub; the WaveInDevice the recorder holds.
class CaptureClient final : public WaveInDevice {
 public:
  ~CaptureClient() override;
  MMRESULT prepare_header(WAVEHDR& hdr) override;
  MMRESULT unprepare_header(WAVEHDR& hdr) override;
  MMRESULT add_buffer(WAVEHDR& hdr) override;
  MMRESULT start() override;
  MMRESULT reset() override;
  MMRESULT close() override;
  unsigned overruns() const override;
  std::string fault() const override;

  // This recorder's conversion from the card's frames.
  const CaptureConverter& converter() const;
  const CaptureHub& hub() const { return *hub_; }

 private:
  friend class CaptureHub;
  CaptureClient(std::shared_ptr<CaptureHub> hub, std::shared_ptr<CaptureHub::Client> client)
      : hub_(std::move(hub)), client_(std::move(client)) {}
  std::shared_ptr<CaptureHub> hub_;
  std::shared_ptr<CaptureHub::Client> client_;
  bool closed_ = false;
  unsigned final_overruns_ = 0;  // once closed
};

}  // namespace tessaran
