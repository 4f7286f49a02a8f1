#include "audio/alsa/alsa_stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio/platform/service_thread.h"

namespace tessaran {

namespace {

constexpr int kWaitMs = 50;  // longest a command waits for the I/O step

}  // namespace

// The capture PCM at a rate of the card's own, converted here; a card without one is opened
// through `fallback_pcm` with ALSA's conversion. A card with too few channels is refused, never
// widened by copying a channel (that would look like a leak midway between the sensors).
int AlsaStream::open_capture(const std::string& pcm_name, const std::string& fallback_pcm,
                             const WAVEFORMATEX& format, snd_pcm_t*& pcm, PcmTiming& timing,
                             std::unique_ptr<CaptureConverter>& converter) {
  int err = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) return err;
  CardFormat card;
  err = setup_capture_native(pcm, format, card, timing);
  if (err == 0) {
    converter = std::make_unique<CaptureConverter>(card, format);
    return 0;
  }
  if (err != kNoNativeFormat) return err;
  if (!fallback_pcm.empty()) {
    snd_pcm_close(pcm);
    pcm = nullptr;
    if ((err = snd_pcm_open(&pcm, fallback_pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK)) < 0) return err;
  }
  return setup_converted(pcm, true, format, timing);
}

MMRESULT AlsaStream::open(const std::string& pcm_name, bool capture, const WAVEFORMATEX& format,
                          WaveCallback callback, const std::atomic<std::uint32_t>* volume,
                          std::unique_ptr<AlsaStream>& stream, const std::string& fallback_pcm) {
  if (format.wFormatTag != 1 || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
      (format.wBitsPerSample != 8 && format.wBitsPerSample != 16))
    return WAVERR_BADFORMAT;
  snd_pcm_t* pcm = nullptr;
  PcmTiming timing;
  std::unique_ptr<CaptureConverter> converter;
  int err = 0;
  if (capture) {
    err = open_capture(pcm_name, fallback_pcm, format, pcm, timing, converter);
  } else if ((err = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK)) >= 0) {
    err = setup_converted(pcm, false, format, timing);
  }
  if (err < 0) {
    if (pcm != nullptr) snd_pcm_close(pcm);
    return alsa_open_error(err);
  }
  std::unique_ptr<AlsaStream> s(new AlsaStream(pcm, capture, format, std::move(callback), volume, timing));
  s->converter_ = std::move(converter);
  if (MMRESULT rc = start_service_thread(s->thread_, [p = s.get()] { p->run(); })) return rc;
  s->callback_(capture ? MM_WIM_OPEN : MM_WOM_OPEN, nullptr);
  stream = std::move(s);
  return MMSYSERR_NOERROR;
}

AlsaStream::AlsaStream(snd_pcm_t* pcm, bool capture, const WAVEFORMATEX& format, WaveCallback callback,
                       const std::atomic<std::uint32_t>* volume, const PcmTiming& timing)
    : pcm_(pcm), capture_(capture), format_(format), callback_(std::move(callback)), volume_(volume),
      timing_(timing), running_(!capture) {}

AlsaStream::~AlsaStream() {
  stop_thread();
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

void AlsaStream::stop_thread() {
  if (!thread_.joinable()) return;
  command(Command::quit);
  thread_.join();
}

MMRESULT AlsaStream::prepare_header(WAVEHDR& hdr) {
  std::lock_guard lock(mutex_);
  return HeaderQueue::prepare(hdr);
}

MMRESULT AlsaStream::unprepare_header(WAVEHDR& hdr) {
  std::lock_guard lock(mutex_);
  return HeaderQueue::unprepare(hdr);
}

MMRESULT AlsaStream::enqueue(WAVEHDR& hdr) {
  {
    std::lock_guard lock(mutex_);
    if (lost_) return MMSYSERR_NODRIVER;
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (MMRESULT rc = queue_.push(hdr)) return rc;
  }
  wake_.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::command(Command c) {
  std::unique_lock lock(mutex_);
  if (c != Command::quit && c != Command::reset && lost_) return MMSYSERR_NODRIVER;
  if (!thread_.joinable() || closed_) return c == Command::quit ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
  wake_.wait(lock, [this] { return pending_ == Command::none; });
  pending_ = c;
  wake_.notify_all();
  wake_.wait(lock, [this] { return pending_ == Command::none; });
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::close() {
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
  }
  stop_thread();
  if (!capture_ && !lost_) {
    // Let the last buffers sound out before the device goes.
    snd_pcm_nonblock(pcm_, 0);
    snd_pcm_drain(pcm_);
  }
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  callback_(capture_ ? MM_WIM_CLOSE : MM_WOM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void AlsaStream::give_back(std::unique_lock<std::mutex>& lock, std::uint32_t bytes) {
  WAVEHDR* hdr = queue_.pop();
  done_bytes_ = 0;
  if (capture_) hdr->dwBytesRecorded = bytes;
  lock.unlock();
  callback_(capture_ ? MM_WIM_DATA : MM_WOM_DONE, hdr);
  lock.lock();
}

void AlsaStream::execute(Command c, std::unique_lock<std::mutex>& lock) {
  switch (c) {
    case Command::start:
      running_ = true;
      last_data_ = std::chrono::steady_clock::now();
      if (capture_) snd_pcm_start(pcm_);
      break;
    case Command::pause:
      running_ = false;
      break;
    case Command::restart:
      running_ = true;
      break;
    case Command::reset:
      // Capture: the buffer being filled keeps what it holds, the rest come back empty.
      // Playback: everything queued comes back unplayed.
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      if (capture_) running_ = false;
      if (converter_) converter_->restart();  // the next start is a new signal
      while (!queue_.empty()) give_back(lock, done_bytes_);
      break;
    case Command::none:
    case Command::quit:
      break;
  }
}

void AlsaStream::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (pending_ != Command::none) {
      const Command c = pending_;
      if (c != Command::quit) execute(c, lock);
      pending_ = Command::none;
      wake_.notify_all();
      if (c == Command::quit) return;
      continue;
    }
    WAVEHDR* hdr = running_ && !lost_ ? queue_.front() : nullptr;
    if (hdr == nullptr) {
      wake_.wait(lock);
      continue;
    }
    // The front buffer stays queued while its I/O runs unlocked: nobody else may take it.
    lock.unlock();
    const bool complete = transfer(*hdr);
    lock.lock();
    if (complete) {
      give_back(lock, done_bytes_);
    } else if (lost_) {
      // The device went away: the buffer in progress comes back with what it holds, the
      // others empty, so that the owner learns of it and nothing waits for them.
      while (!queue_.empty()) give_back(lock, done_bytes_);
    }
  }
}

std::string AlsaStream::fault() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

void AlsaStream::fail(const std::string& text) {
  std::lock_guard lock(mutex_);
  lost_ = true;
  if (fault_.empty()) fault_ = text;
}

bool AlsaStream::recover(snd_pcm_sframes_t error) {
  if (error == -EAGAIN) return true;
  if (error == -EPIPE) ++overruns_;
  const int rc = snd_pcm_recover(pcm_, static_cast<int>(error), 1);
  if (rc < 0) {
    fail(std::string(capture_ ? "The sound card stopped recording: " : "The sound card stopped playing: ") +
         snd_strerror(rc));
    return false;
  }
  if (capture_) {
    snd_pcm_start(pcm_);  // an overrun stopped the capture
    last_data_ = std::chrono::steady_clock::now();
  }
  return true;
}

// A capture whose card gave nothing for two of ALSA's buffer lengths has stopped (a USB card
// that hangs, a driver that lost its clock): better an error now than a measurement that
// silently never comes.
bool AlsaStream::stalled() {
  const double rate = converter_ ? converter_->card().rate : format_.nSamplesPerSec;
  const double buffer_s = std::max(static_cast<double>(timing_.buffer_frames) / rate, 0.05);
  const auto limit = std::chrono::duration<double>(2 * buffer_s);
  if (std::chrono::steady_clock::now() - last_data_ <= limit) return false;
  fail("The sound card delivered no data for " + std::to_string(std::lround(limit.count() * 1000)) + " ms");
  return true;
}

// Reads card frames and converts them until `frames` wanted frames are at `data` or the card
// has nothing more for now; the count of wanted frames, or an ALSA error.
snd_pcm_sframes_t AlsaStream::capture_converted(std::uint8_t* data, snd_pcm_uframes_t frames) {
  const std::size_t want = frames * format_.nBlockAlign;
  std::size_t got = converter_->pull(data, want);
  const std::size_t card_frame = card_frame_bytes(converter_->card());
  const snd_pcm_uframes_t chunk = std::max<snd_pcm_uframes_t>(timing_.period_frames, 256);
  scratch_.resize(chunk * card_frame);
  while (got < want) {
    const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, scratch_.data(), chunk);
    if (n == -EAGAIN || n == 0) break;
    if (n < 0) return got > 0 ? static_cast<snd_pcm_sframes_t>(got / format_.nBlockAlign) : n;
    converter_->push(scratch_.data(), static_cast<std::size_t>(n));
    got += converter_->pull(data + got, want - got);
  }
  return static_cast<snd_pcm_sframes_t>(got / format_.nBlockAlign);
}

bool AlsaStream::transfer(WAVEHDR& hdr) {
  const std::uint32_t align = format_.nBlockAlign;
  const std::uint32_t capacity = hdr.dwBufferLength / align * align;
  if (done_bytes_ >= capacity) return true;
  // Converted frames held from the last read fill the next buffer without waiting for the card.
  const bool held = converter_ && converter_->available_bytes() >= align;
  const int ready = held ? 1 : snd_pcm_wait(pcm_, kWaitMs);
  if (ready < 0) {
    recover(ready);
    return false;
  }
  if (ready == 0) {
    if (capture_) stalled();
    return false;
  }
  const auto frames = static_cast<snd_pcm_uframes_t>((capacity - done_bytes_) / align);
  std::uint8_t* at = hdr.lpData + done_bytes_;
  const snd_pcm_sframes_t n = !capture_    ? play(at, frames)
                              : converter_ ? capture_converted(at, frames)
                                           : snd_pcm_readi(pcm_, at, frames);
  if (n < 0) {
    recover(n);
    return false;
  }
  if (capture_ && n > 0) last_data_ = std::chrono::steady_clock::now();
  if (capture_ && n == 0) stalled();
  done_bytes_ += static_cast<std::uint32_t>(n) * align;
  return done_bytes_ >= capacity;
}

snd_pcm_sframes_t AlsaStream::play(const std::uint8_t* data, snd_pcm_uframes_t frames) {
  const std::uint32_t volume = volume_ != nullptr ? volume_->load() : 0xFFFFFFFF;
  if (volume == 0xFFFFFFFF) return snd_pcm_writei(pcm_, data, frames);
  const std::uint32_t gain[2] = {volume & 0xFFFF, volume >> 16};
  const std::size_t bytes = frames * format_.nBlockAlign;
  scratch_.resize(std::max(scratch_.size(), bytes));
  const std::size_t sample = format_.wBitsPerSample / 8;
  for (std::size_t i = 0; i < bytes / sample; ++i) {
    const std::uint32_t g = gain[format_.nChannels == 2 ? i % 2 : 0];
    if (sample == 1) {
      scratch_[i] = static_cast<std::uint8_t>(128 + (static_cast<int>(data[i]) - 128) * static_cast<int>(g) / 65535);
    } else {
      const auto s = static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
      const auto v = static_cast<std::int16_t>(static_cast<std::int64_t>(s) * g / 65535);
      scratch_[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      scratch_[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
  }
  return snd_pcm_writei(pcm_, scratch_.data(), frames);
}

}  // namespace tessaran
