#include "audio/sim/sim_devices.h"

#include <algorithm>
#include <limits>

#include "audio/sim/sim_platform.h"

namespace tessaran {

std::size_t RealTimeClock::due(std::chrono::steady_clock::time_point now) {
  const std::chrono::duration<double> elapsed = now - start_;
  const auto total = static_cast<std::int64_t>(elapsed.count() * rate_);
  const std::int64_t n = std::max<std::int64_t>(0, total - done_);
  done_ += n;
  return static_cast<std::size_t>(n);
}

SimWaveIn::SimWaveIn(SimPlatform& sim, const WAVEFORMATEX& format, WaveCallback callback, SensorScene scene)
    : sim_(sim), format_(format), callback_(std::move(callback)), scene_(std::move(scene)),
      clock_(format.nSamplesPerSec) {}

SimWaveIn::~SimWaveIn() { sim_.unregister(this); }

std::uint32_t SimWaveIn::capacity(const WAVEHDR& hdr) const {
  return hdr.dwBufferLength / format_.nBlockAlign * format_.nBlockAlign;
}

MMRESULT SimWaveIn::prepare_header(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::prepare_in)) return rc;
  std::lock_guard lock(mutex_);
  return HeaderQueue::prepare(hdr);
}

MMRESULT SimWaveIn::unprepare_header(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::unprepare_in)) return rc;
  std::lock_guard lock(mutex_);
  return HeaderQueue::unprepare(hdr);
}

MMRESULT SimWaveIn::add_buffer(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::add_buffer)) return rc;
  if (sim_.vanished_) return MMSYSERR_NODRIVER;
  std::lock_guard lock(mutex_);
  if (given_up_) return MMSYSERR_NODRIVER;
  return queue_.push(hdr);
}

MMRESULT SimWaveIn::start() {
  if (MMRESULT rc = sim_.faults().check(SimOp::start_in)) return rc;
  if (sim_.vanished_) return MMSYSERR_NODRIVER;
  std::lock_guard lock(mutex_);
  started_ = true;
  return MMSYSERR_NOERROR;
}

void SimWaveIn::complete_front(std::uint32_t bytes) {
  WAVEHDR* hdr = queue_.pop();
  hdr->dwBytesRecorded = sim_.take_empty_next() ? 0 : bytes;
  fill_ = 0;
  callback_(MM_WIM_DATA, hdr);
}

MMRESULT SimWaveIn::reset() {
  if (MMRESULT rc = sim_.faults().check(SimOp::reset_in)) return rc;
  std::lock_guard lock(mutex_);
  started_ = false;
  // The buffer being filled keeps what it holds; the others come back empty.
  while (!queue_.empty()) complete_front(fill_);
  return MMSYSERR_NOERROR;
}

MMRESULT SimWaveIn::close() {
  if (MMRESULT rc = sim_.faults().check(SimOp::close_in)) return rc;
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    closed_ = true;
  }
  callback_(MM_WIM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void SimWaveIn::advance(std::size_t frames) {
  std::lock_guard lock(mutex_);
  if (closed_ || !started_ || sim_.vanished_) return;
  const std::size_t align = format_.nBlockAlign;
  while (WAVEHDR* hdr = queue_.front()) {
    const std::uint32_t cap = capacity(*hdr);
    if (fill_ >= cap) {
      complete_front(fill_);
      continue;
    }
    if (frames == 0) return;
    const std::size_t n = std::min<std::size_t>(frames, (cap - fill_) / align);
    scene_.render(hdr->lpData + fill_, n, format_);
    fill_ += static_cast<std::uint32_t>(n * align);
    frames -= n;
  }
  // No buffer queued: the frames are lost, as on a card whose driver has nowhere to put them.
  scene_.skip(frames);
}

std::size_t SimWaveIn::frames_to_next_buffer() {
  std::lock_guard lock(mutex_);
  const WAVEHDR* hdr = queue_.front();
  if (closed_ || !started_ || sim_.vanished_ || hdr == nullptr) return std::numeric_limits<std::size_t>::max();
  return (capacity(*hdr) - std::min(fill_, capacity(*hdr))) / format_.nBlockAlign;
}

std::string SimWaveIn::fault() const {
  std::lock_guard lock(fault_mutex_);
  return fault_;
}

void SimWaveIn::give_up(const std::string& why) {
  std::lock_guard lock(mutex_);
  {
    std::lock_guard fault_lock(fault_mutex_);
    fault_ = why;
  }
  given_up_ = true;
  started_ = false;
  // As a capture that cannot go on: the buffer being filled keeps what it holds, the others
  // come back empty.
  while (!queue_.empty()) complete_front(fill_);
}

void SimWaveIn::vanish() {
  std::lock_guard lock(mutex_);
  if (!closed_ && started_ && fill_ > 0 && !queue_.empty()) complete_front(fill_);
  started_ = false;
}

SimWaveOut::SimWaveOut(SimPlatform& sim, const WAVEFORMATEX& format, WaveCallback callback)
    : sim_(sim), format_(format), callback_(std::move(callback)), clock_(format.nSamplesPerSec) {}

SimWaveOut::~SimWaveOut() { sim_.unregister(this); }

MMRESULT SimWaveOut::prepare_header(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::prepare_out)) return rc;
  std::lock_guard lock(mutex_);
  return HeaderQueue::prepare(hdr);
}

MMRESULT SimWaveOut::unprepare_header(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::unprepare_out)) return rc;
  std::lock_guard lock(mutex_);
  return HeaderQueue::unprepare(hdr);
}

MMRESULT SimWaveOut::write(WAVEHDR& hdr) {
  if (MMRESULT rc = sim_.faults().check(SimOp::write_out)) return rc;
  std::lock_guard lock(mutex_);
  return queue_.push(hdr);
}

MMRESULT SimWaveOut::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
  return MMSYSERR_NOERROR;
}

MMRESULT SimWaveOut::restart() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  return MMSYSERR_NOERROR;
}

void SimWaveOut::complete_front() {
  WAVEHDR* hdr = queue_.pop();
  consumed_ = 0;
  callback_(MM_WOM_DONE, hdr);
}

MMRESULT SimWaveOut::reset() {
  if (MMRESULT rc = sim_.faults().check(SimOp::reset_out)) return rc;
  std::lock_guard lock(mutex_);
  while (!queue_.empty()) complete_front();
  return MMSYSERR_NOERROR;
}

MMRESULT SimWaveOut::close() {
  if (MMRESULT rc = sim_.faults().check(SimOp::close_out)) return rc;
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    closed_ = true;
  }
  callback_(MM_WOM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void SimWaveOut::advance(std::size_t frames) {
  std::lock_guard lock(mutex_);
  if (closed_ || paused_) return;
  const std::size_t align = format_.nBlockAlign;
  while (WAVEHDR* hdr = queue_.front()) {
    if (consumed_ >= hdr->dwBufferLength) {
      complete_front();
      continue;
    }
    if (frames == 0) return;
    const std::size_t take = std::min<std::size_t>(hdr->dwBufferLength - consumed_, frames * align);
    sim_.append_played(hdr->lpData + consumed_, take, format_);
    consumed_ += static_cast<std::uint32_t>(take);
    frames -= (take + align - 1) / align;
  }
}

std::size_t SimWaveOut::frames_to_next_buffer() {
  std::lock_guard lock(mutex_);
  const WAVEHDR* hdr = queue_.front();
  if (closed_ || paused_ || hdr == nullptr) return std::numeric_limits<std::size_t>::max();
  const std::size_t left = hdr->dwBufferLength - std::min(consumed_, hdr->dwBufferLength);
  return (left + format_.nBlockAlign - 1) / format_.nBlockAlign;
}

}  // namespace tessaran
