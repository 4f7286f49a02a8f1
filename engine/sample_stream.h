#pragma once
// One channel's recorded bytes, shared by the recorder's service thread, which appends, and the
// main thread, which reads blocks and frees what it has processed.
//
// The rule: the stored bytes and the storage itself are touched only under the stream's mutex:
// append (service thread), copy and discard_before (main thread). The one exception is bytes(),
// a view without a copy, which the main thread may use only while the recorder is stopped, when
// no append can run. The size is also published atomically, so that a tick can test it without
// the lock. A buffer is appended whole under the lock, so a reader never sees half of one.
//
// Offsets are absolute: byte 0 is the first byte appended since the stream was made, and
// freeing bytes never moves the offsets of the others.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace tessaran {

class SampleStream {
 public:
  explicit SampleStream(std::size_t reserve);
  // Service thread. A buffer that no memory is left for is dropped: nothing may throw there.
  void append(const std::uint8_t* data, std::size_t bytes) noexcept;
  // Bytes appended since the stream was made, freed ones included. Any thread.
  std::size_t size() const noexcept { return size_.load(std::memory_order_acquire); }
  // The bytes still held, from offset freed() on. Only while the recorder is stopped.
  std::span<const std::uint8_t> bytes() const { return {data_.data(), data_.size()}; }
  // Copies bytes [from, from + out.size()) into out; false, and nothing copied, unless the
  // stream holds all of them.
  bool copy(std::size_t from, std::span<std::uint8_t> out) const;
  // Frees the bytes below `offset` (absolute). The storage keeps its capacity, so that the
  // service thread seldom has to allocate.
  void discard_before(std::size_t offset);
  std::size_t freed() const;  // bytes freed so far: the offset of the first one held
  std::size_t held() const;   // bytes held now

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> data_;
  std::size_t freed_ = 0;
  std::atomic<std::size_t> size_{0};
};

}  // namespace tessaran
