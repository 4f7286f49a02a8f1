/*
 * The vector holds a sliding window whose first element has the absolute offset freed_. Discarding
 * raises freed_ by as much as it shortens the vector, so the published total needs no update
 * there.
 */
#include "engine/sample_stream.h"

#include <algorithm>

namespace tessaran {

SampleStream::SampleStream(std::size_t reserve) { data_.reserve(reserve); }

void SampleStream::append(const std::uint8_t* data, std::size_t bytes) noexcept {
  try {
    std::lock_guard lock(mutex_);
    data_.insert(data_.end(), data, data + bytes);
    size_.store(freed_ + data_.size(), std::memory_order_release);
  } catch (...) {
    // No memory for the buffer (or no lock): the buffer is lost, the stream stays as it was.
  }
}

bool SampleStream::copy(std::size_t from, std::span<std::uint8_t> out) const {
  std::lock_guard lock(mutex_);
  // The second test must precede the subtraction in the third, which would wrap if from lay past
  // the end. With 600 freed and 400 held, 100 bytes from 900 pass, from 901 they fail.
  if (from < freed_ || from - freed_ > data_.size() || data_.size() - (from - freed_) < out.size()) return false;
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(from - freed_), out.size(), out.begin());
  return true;
}

void SampleStream::discard_before(std::size_t offset) {
  std::lock_guard lock(mutex_);
  if (offset <= freed_) return;
  const std::size_t n = std::min(offset - freed_, data_.size());
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
  freed_ += n;
}

std::size_t SampleStream::freed() const {
  std::lock_guard lock(mutex_);
  return freed_;
}

std::size_t SampleStream::held() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

}  // namespace tessaran
