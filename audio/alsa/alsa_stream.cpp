/*
 * Plays wave buffers on an ALSA PCM from one service thread. Callers queue buffers with enqueue
 * and hand over commands through pending_; run takes both up, writes the front buffer piece by
 * piece and returns it through the callback. mutex_ guards the queue and the state flags, and
 * wake_ signals new work as well as a finished command. The callback is called with mutex_
 * released. Once the device is lost, the queued buffers come back and enqueue refuses new ones.
 */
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

MMRESULT AlsaStream::open(const std::string& pcm_name, const WAVEFORMATEX& format, WaveCallback callback,
                          const std::atomic<std::uint32_t>* volume, std::unique_ptr<AlsaStream>& stream) {
  // play scales only samples of one or two bytes, so other widths are refused before the PCM is
  // opened.
  if (format.wFormatTag != 1 || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
      (format.wBitsPerSample != 8 && format.wBitsPerSample != 16))
    return WAVERR_BADFORMAT;
  snd_pcm_t* pcm = nullptr;
  PcmTiming timing;
  int err = snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err >= 0) err = setup_converted(pcm, false, format, timing);
  if (err < 0) {
    if (pcm != nullptr) snd_pcm_close(pcm);
    return alsa_open_error(err);
  }
  std::unique_ptr<AlsaStream> s(new AlsaStream(pcm, format, std::move(callback), volume));
  // s already owns the PCM: if the thread does not start, the return destroys s and its destructor
  // closes the PCM.
  if (MMRESULT rc = start_service_thread(s->thread_, [p = s.get()] { p->run(); })) return rc;
  s->callback_(MM_WOM_OPEN, nullptr);
  stream = std::move(s);
  return MMSYSERR_NOERROR;
}

AlsaStream::AlsaStream(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback,
                       const std::atomic<std::uint32_t>* volume)
    : pcm_(pcm), format_(format), callback_(std::move(callback)), volume_(volume) {}

// After close this does nothing more, since the thread is joined and pcm_ is null.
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

// The first wait lets another caller's command finish, the second waits until run has carried out
// this one. Only run clears pending_, so a call from the service thread itself would wait forever.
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
  // Joined first, so that no transfer uses pcm_ during the drain and the close.
  stop_thread();
  if (!lost_) {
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
  callback_(MM_WOM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void AlsaStream::give_back(std::unique_lock<std::mutex>& lock) {
  WAVEHDR* hdr = queue_.pop();
  done_bytes_ = 0;
  // Unlocked so that the callback can queue a buffer again: enqueue takes the same mutex.
  lock.unlock();
  callback_(MM_WOM_DONE, hdr);
  lock.lock();
}

void AlsaStream::execute(Command c, std::unique_lock<std::mutex>& lock) {
  switch (c) {
    case Command::pause:
      // Only further writes stop; what the PCM already holds plays on, and done_bytes_ keeps the
      // place in the front buffer.
      running_ = false;
      break;
    case Command::restart:
      running_ = true;
      break;
    case Command::reset:
      // Everything queued comes back unplayed.
      snd_pcm_drop(pcm_);
      // A dropped PCM accepts no writes until it is prepared again.
      snd_pcm_prepare(pcm_);
      while (!queue_.empty()) give_back(lock);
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
      // Cleared only after execute, because command takes this as the sign of completion.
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
      give_back(lock);
    } else if (lost_) {
      // The device went away: every queued buffer comes back, so that nothing waits for them.
      while (!queue_.empty()) give_back(lock);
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

// True means the transfer may be tried again. snd_pcm_recover deals with underruns and suspends;
// an error it cannot clear marks the device as lost.
bool AlsaStream::recover(snd_pcm_sframes_t error) {
  if (error == -EAGAIN) return true;
  const int rc = snd_pcm_recover(pcm_, static_cast<int>(error), 1);
  if (rc < 0) {
    fail(std::string("The sound card stopped playing: ") + snd_strerror(rc));
    return false;
  }
  return true;
}

bool AlsaStream::transfer(WAVEHDR& hdr) {
  const std::uint32_t align = format_.nBlockAlign;
  // Whole frames only: with 4-byte frames, 1003 bytes count as 1000 and the last 3 are not played.
  const std::uint32_t capacity = hdr.dwBufferLength / align * align;
  if (done_bytes_ >= capacity) return true;
  const int ready = snd_pcm_wait(pcm_, kWaitMs);
  if (ready < 0) {
    recover(ready);
    return false;
  }
  if (ready == 0) return false;
  const auto frames = static_cast<snd_pcm_uframes_t>((capacity - done_bytes_) / align);
  const snd_pcm_sframes_t n = play(hdr.lpData + done_bytes_, frames);
  if (n < 0) {
    recover(n);
    return false;
  }
  // A non-blocking write may take fewer frames than offered; the next pass goes on from here.
  done_bytes_ += static_cast<std::uint32_t>(n) * align;
  return done_bytes_ >= capacity;
}

snd_pcm_sframes_t AlsaStream::play(const std::uint8_t* data, snd_pcm_uframes_t frames) {
  const std::uint32_t volume = volume_ != nullptr ? volume_->load() : 0xFFFFFFFF;
  if (volume == 0xFFFFFFFF) return snd_pcm_writei(pcm_, data, frames);
  // Low word left, high word right: 0x8000FFFF plays left in full and right at about half. Unless
  // there are two channels, the low word applies to all.
  const std::uint32_t gain[2] = {volume & 0xFFFF, volume >> 16};
  const std::size_t bytes = frames * format_.nBlockAlign;
  scratch_.resize(std::max(scratch_.size(), bytes));
  const std::size_t sample = format_.wBitsPerSample / 8;
  for (std::size_t i = 0; i < bytes / sample; ++i) {
    const std::uint32_t g = gain[format_.nChannels == 2 ? i % 2 : 0];
    if (sample == 1) {
      // 8-bit samples are unsigned around 128: 228 at gain 32768 becomes 128 + 50 = 178.
      scratch_[i] = static_cast<std::uint8_t>(128 + (static_cast<int>(data[i]) - 128) * static_cast<int>(g) / 65535);
    } else {
      const auto s = static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
      // g is unsigned, so a 32-bit product would spoil negative samples; in signed 64 bits, -1000
      // at gain 32768 gives -500.
      const auto v = static_cast<std::int16_t>(static_cast<std::int64_t>(s) * g / 65535);
      scratch_[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      scratch_[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
  }
  return snd_pcm_writei(pcm_, scratch_.data(), frames);
}

}  // namespace tessaran
