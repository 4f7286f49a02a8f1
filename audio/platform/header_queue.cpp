#include "audio/platform/header_queue.h"

namespace tessaran {

MMRESULT HeaderQueue::prepare(WAVEHDR& hdr) {
  if (hdr.lpData == nullptr) return MMSYSERR_INVALPARAM;
  hdr.dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT HeaderQueue::unprepare(WAVEHDR& hdr) {
  if (hdr.dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  hdr.dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT HeaderQueue::push(WAVEHDR& hdr) {
  if (!(hdr.dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (hdr.dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  hdr.dwFlags = (hdr.dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  hdr.dwBytesRecorded = 0;
  queue_.push_back(&hdr);
  return MMSYSERR_NOERROR;
}

WAVEHDR* HeaderQueue::pop() {
  if (queue_.empty()) return nullptr;
  WAVEHDR* hdr = queue_.front();
  queue_.pop_front();
  hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  return hdr;
}

}  // namespace tessaran
