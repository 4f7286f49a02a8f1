#include "audio/alsa/capture_hub.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "audio/platform/service_thread.h"

namespace tessaran {

namespace {

constexpr int kWaitMs = 50;  // longest a command waits for the I/O step

}  // namespace

struct CaptureHub::Client {
  WAVEFORMATEX format;
  WaveCallback callback;
  std::unique_ptr<CaptureConverter> converter;
  HeaderQueue queue;
  bool running = false;
  std::uint32_t done_bytes = 0;  // of the front buffer
  unsigned overrun_base = 0;     // the card's overruns before this recorder opened
};

MMRESULT CaptureHub::open(const std::string& pcm_name, const std::string& fallback_pcm, const WAVEFORMATEX& format,
                          std::function<void()> on_failure, std::shared_ptr<CaptureHub>& hub) {
  snd_pcm_t* pcm = nullptr;
  PcmTiming timing;
  CardFormat card;
  bool plug = false;
  int err = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err >= 0) err = setup_capture_native(pcm, format, card, timing);
  if (err == kNoNativeFormat) {
    // No rate of the card's own fits: ALSA converts to exactly this format, and every other
    // recorder of the card must want the same.
    if (!fallback_pcm.empty()) {
      snd_pcm_close(pcm);
      pcm = nullptr;
      err = snd_pcm_open(&pcm, fallback_pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    }
    if (err >= 0 || err == kNoNativeFormat) err = setup_converted(pcm, true, format, timing);
    plug = true;
    card = {format.nSamplesPerSec, format.nChannels,
            format.wBitsPerSample == 16 ? CardSampleFormat::s16 : CardSampleFormat::u8};
  }
  if (err < 0) {
    if (pcm != nullptr) snd_pcm_close(pcm);
    return alsa_open_error(err);
  }
  std::shared_ptr<CaptureHub> h(new CaptureHub(pcm, card, plug, timing, std::move(on_failure)));
  if (MMRESULT rc = start_service_thread(h->thread_, [p = h.get()] { p->run(); })) return rc;
  hub = std::move(h);
  return MMSYSERR_NOERROR;
}

CaptureHub::CaptureHub(snd_pcm_t* pcm, const CardFormat& card, bool plug, const PcmTiming& timing,
                       std::function<void()> on_failure)
    : pcm_(pcm), card_(card), plug_(plug), timing_(timing), on_failure_(std::move(on_failure)) {}

CaptureHub::~CaptureHub() {
  if (thread_.joinable()) {
    command(Command::quit, nullptr);
    thread_.join();
  }
  snd_pcm_close(pcm_);
}

MMRESULT CaptureHub::attach(const std::shared_ptr<CaptureHub>& hub, const WAVEFORMATEX& format, WaveCallback callback,
                            std::unique_ptr<CaptureClient>& client) {
  if (format.wFormatTag != 1 || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
      (format.wBitsPerSample != 8 && format.wBitsPerSample != 16))
    return WAVERR_BADFORMAT;
  auto c = std::make_shared<Client>();
  {
    std::lock_guard lock(hub->mutex_);
    if (hub->lost_) return MMSYSERR_NODRIVER;
    const CardFormat& card = hub->card_;
    // The conversion only decimates; where ALSA converts, it does so for one format only.
    if (format.nChannels > card.channels || format.nSamplesPerSec > card.rate ||
        (hub->plug_ && (format.nSamplesPerSec != card.rate || format.nChannels != card.channels ||
                        format.wBitsPerSample != (card.format == CardSampleFormat::s16 ? 16 : 8))))
      return WAVERR_BADFORMAT;
    c->format = format;
    c->callback = std::move(callback);
    c->converter = std::make_unique<CaptureConverter>(card, format);
    c->overrun_base = hub->overruns_;
    hub->clients_.push_back(c);
  }
  client.reset(new CaptureClient(hub, c));
  c->callback(MM_WIM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

bool CaptureHub::failed() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

MMRESULT CaptureHub::command(Command c, Client* who) {
  std::unique_lock lock(mutex_);
  if (c == Command::start && lost_) return MMSYSERR_NODRIVER;
  wake_.wait(lock, [this] { return pending_ == Command::none; });
  pending_ = c;
  pending_client_ = who;
  wake_.notify_all();
  wake_.wait(lock, [this] { return pending_ == Command::none; });
  return MMSYSERR_NOERROR;
}

bool CaptureHub::any_running() const {
  return std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->running; });
}

void CaptureHub::execute(Command c, Client* who, std::unique_lock<std::mutex>& lock) {
  if (who == nullptr) return;
  if (c == Command::start) {
    who->running = true;
    if (!pcm_running_) {
      snd_pcm_start(pcm_);
      pcm_running_ = true;
      last_data_ = std::chrono::steady_clock::now();
    }
  } else if (c == Command::reset) {
    // The buffer being filled keeps what it holds, the rest come back empty; the next start is
    // a new signal for this recorder. The card stops when nobody records any more.
    who->running = false;
    who->converter->restart();
    give_back_all(*who, lock);
    if (!any_running() && pcm_running_) {
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      pcm_running_ = false;
    }
  }
}

void CaptureHub::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (pending_ != Command::none) {
      const Command c = pending_;
      if (c != Command::quit) execute(c, pending_client_, lock);
      pending_ = Command::none;
      pending_client_ = nullptr;
      wake_.notify_all();
      if (c == Command::quit) return;
      continue;
    }
    if (lost_ || !any_running()) {
      wake_.wait(lock);
      continue;
    }
    lock.unlock();
    const snd_pcm_sframes_t n = read_card();
    lock.lock();
    if (n > 0) {
      last_data_ = std::chrono::steady_clock::now();
      deliver(static_cast<std::size_t>(n), lock);
    } else if (n < 0) {
      handle_error(n, lock);
    } else {
      // A card that gave nothing for two of ALSA's buffer lengths has stopped (a USB card that
      // hangs, a driver that lost its clock): better an error now than a measurement that
      // silently never comes.
      const double buffer_s = std::max(static_cast<double>(timing_.buffer_frames) / card_.rate, 0.05);
      const auto limit = std::chrono::duration<double>(2 * buffer_s);
      if (std::chrono::steady_clock::now() - last_data_ > limit)
        fail("The sound card delivered no data for " + std::to_string(std::lround(limit.count() * 1000)) + " ms",
             lock);
    }
  }
}

snd_pcm_sframes_t CaptureHub::read_card() {
  const int ready = snd_pcm_wait(pcm_, kWaitMs);
  if (ready <= 0) return ready;
  const snd_pcm_uframes_t chunk = std::max<snd_pcm_uframes_t>(timing_.period_frames, 256);
  scratch_.resize(chunk * card_frame_bytes(card_));
  const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, scratch_.data(), chunk);
  return n == -EAGAIN ? 0 : n;
}

void CaptureHub::deliver(std::size_t frames, std::unique_lock<std::mutex>& lock) {
  // Every recorder that runs gets every frame, whether or not it has a buffer queued: what it
  // cannot take now waits converted until its next buffer comes.
  const auto clients = clients_;
  for (const auto& c : clients) {
    if (!c->running) continue;
    c->converter->push(scratch_.data(), frames);
    fill(*c, lock);
  }
}

void CaptureHub::fill(Client& c, std::unique_lock<std::mutex>& lock) {
  while (WAVEHDR* hdr = c.queue.front()) {
    const std::uint32_t align = c.format.nBlockAlign;
    const std::uint32_t capacity = hdr->dwBufferLength / align * align;
    c.done_bytes += static_cast<std::uint32_t>(c.converter->pull(hdr->lpData + c.done_bytes, capacity - c.done_bytes));
    if (c.done_bytes < capacity) return;
    give_back(c, lock, c.done_bytes);
  }
}

void CaptureHub::give_back(Client& c, std::unique_lock<std::mutex>& lock, std::uint32_t bytes) {
  WAVEHDR* hdr = c.queue.pop();
  c.done_bytes = 0;
  hdr->dwBytesRecorded = bytes;
  calling_ = &c;
  lock.unlock();
  c.callback(MM_WIM_DATA, hdr);
  lock.lock();
  calling_ = nullptr;
  wake_.notify_all();
}

void CaptureHub::give_back_all(Client& c, std::unique_lock<std::mutex>& lock) {
  while (!c.queue.empty()) give_back(c, lock, c.done_bytes);
}

void CaptureHub::handle_error(snd_pcm_sframes_t error, std::unique_lock<std::mutex>& lock) {
  if (error == -EAGAIN) return;
  if (error == -EPIPE) ++overruns_;
  const int rc = snd_pcm_recover(pcm_, static_cast<int>(error), 1);
  if (rc >= 0) {
    snd_pcm_start(pcm_);  // an overrun stopped the capture
    last_data_ = std::chrono::steady_clock::now();
    return;
  }
  fail(std::string("The sound card stopped recording: ") + snd_strerror(rc), lock);
  if (on_failure_) {
    lock.unlock();  // the device list takes a lock of its own
    on_failure_();
    lock.lock();
  }
}

void CaptureHub::fail(const std::string& text, std::unique_lock<std::mutex>& lock) {
  lost_ = true;
  if (fault_.empty()) fault_ = text;
  // Every recorder learns of it: its buffers come back, the one in progress with what it holds.
  const auto clients = clients_;
  for (const auto& c : clients) give_back_all(*c, lock);
}

CaptureClient::~CaptureClient() {
  if (closed_ || !hub_) return;
  // A recorder that could not close: its buffers are about to be freed, so the hub forgets them.
  std::unique_lock lock(hub_->mutex_);
  hub_->wake_.wait(lock, [this] { return hub_->calling_ != client_.get(); });
  client_->running = false;
  while (!client_->queue.empty()) client_->queue.pop();
  std::erase(hub_->clients_, client_);
}

MMRESULT CaptureClient::prepare_header(WAVEHDR& hdr) {
  std::lock_guard lock(hub_->mutex_);
  return HeaderQueue::prepare(hdr);
}

MMRESULT CaptureClient::unprepare_header(WAVEHDR& hdr) {
  std::lock_guard lock(hub_->mutex_);
  return HeaderQueue::unprepare(hdr);
}

MMRESULT CaptureClient::add_buffer(WAVEHDR& hdr) {
  if (closed_) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(hub_->mutex_);
  if (hub_->lost_) return MMSYSERR_NODRIVER;
  return client_->queue.push(hdr);
}

MMRESULT CaptureClient::start() {
  if (closed_) return MMSYSERR_INVALHANDLE;
  return hub_->command(CaptureHub::Command::start, client_.get());
}

MMRESULT CaptureClient::reset() {
  if (closed_) return MMSYSERR_INVALHANDLE;
  return hub_->command(CaptureHub::Command::reset, client_.get());
}

MMRESULT CaptureClient::close() {
  if (closed_) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard lock(hub_->mutex_);
    if (!client_->queue.empty()) return WAVERR_STILLPLAYING;
  }
  reset();  // the card stops unless another recorder records
  {
    std::unique_lock lock(hub_->mutex_);
    hub_->wake_.wait(lock, [this] { return hub_->calling_ != client_.get(); });
    std::erase(hub_->clients_, client_);
  }
  final_overruns_ = overruns();
  closed_ = true;
  client_->callback(MM_WIM_CLOSE, nullptr);
  hub_.reset();  // the last recorder of the card closes it
  return MMSYSERR_NOERROR;
}

unsigned CaptureClient::overruns() const {
  return hub_ ? hub_->overruns_ - client_->overrun_base : final_overruns_;
}

std::string CaptureClient::fault() const {
  if (!hub_) return {};
  std::lock_guard lock(hub_->mutex_);
  return hub_->fault_;
}

const CaptureConverter& CaptureClient::converter() const { return *client_->converter; }

}  // namespace tessaran
