#pragma once
// Bookkeeping of the buffers of one open device, shared by the backends: which headers are
// prepared, which are queued and in what order. Not locked itself; the device's own lock
// guards it.
#include <deque>

#include "audio/platform/wave_types.h"

namespace tessaran {

class HeaderQueue {
 public:
  static MMRESULT prepare(WAVEHDR& hdr);
  static MMRESULT unprepare(WAVEHDR& hdr);  // WAVERR_STILLPLAYING while queued

  // WAVERR_UNPREPARED / WAVERR_STILLPLAYING refuse a header the device cannot take; a queued
  // header is never queued twice, so its buffer is never handed out twice.
  MMRESULT push(WAVEHDR& hdr);
  WAVEHDR* front() const { return queue_.empty() ? nullptr : queue_.front(); }
  // Takes the front header off the queue and marks it done.
  WAVEHDR* pop();
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }

 private:
  std::deque<WAVEHDR*> queue_;
};

}  // namespace tessaran
