#include "cli/correlate_read_ahead.h"

#include <algorithm>
#include <utility>

namespace tessaran {

ReadAhead::ReadAhead(Fill fill, std::size_t consumers)
    : fill_(std::move(fill)),
      slots_(kSlots),
      given_(consumers, 0),
      done_(consumers, 0),
      thread_([this] { read_all(); }) {}

ReadAhead::~ReadAhead() { cancel(); }  // thread_ joins as it goes

// Chunk k takes the slot of chunk k − kSlots, once every consumer is done with that one.
bool ReadAhead::may_fill(std::size_t chunk) const {
  return chunk < kSlots || *std::min_element(done_.begin(), done_.end()) > chunk - kSlots;
}

void ReadAhead::read_all() {
  for (std::size_t k = 0;; ++k) {
    {
      std::unique_lock lock(mutex_);
      slot_freed_.wait(lock, [&] { return cancelled_ || may_fill(k); });
      if (cancelled_) return;
    }
    // The slot is this thread's alone until filled_ counts it.
    bool more = false;
    std::exception_ptr error;
    try {
      more = fill_(slots_[k % kSlots]);
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      if (error)
        read_error_ = error;
      else
        ++filled_;
      ended_ = !more;
    }
    filled_one_.notify_all();
    if (!more) return;
  }
}

const SensorChunk* ReadAhead::next(std::size_t consumer) {
  std::unique_lock lock(mutex_);
  const std::size_t k = given_[consumer];
  // The chunk handed out before is no longer in use; the reading thread waits at most for the
  // slot of the chunk after those filled, and each wake-up costs a switch of threads.
  done_[consumer] = k;
  if (k > 0 && k - 1 + kSlots == filled_) slot_freed_.notify_one();
  filled_one_.wait(lock, [&] { return cancelled_ || filled_ > k || ended_; });
  if (cancelled_ || filled_ <= k) return nullptr;
  given_[consumer] = k + 1;
  return &slots_[k % kSlots];
}

void ReadAhead::cancel() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  slot_freed_.notify_one();
  filled_one_.notify_all();
}

void ReadAhead::rethrow_read_error() {
  const std::lock_guard lock(mutex_);
  if (read_error_) std::rethrow_exception(read_error_);
}

}  // namespace tessaran
