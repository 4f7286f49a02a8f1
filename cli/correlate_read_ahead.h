#pragma once
// Reading a recording ahead of its processing: a thread of its own reads chunk after chunk
// while the consumers (one thread per sensor channel) resample the chunks already read, so
// reading and resampling share the cores. All reads of a file stay on that one thread: a
// libsndfile handle is not to be used from two threads.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaran {

// A chunk of both sensors' channels, each channel apart: sample f of sensor A at a[f], of B
// at b[f], f < frames.
struct SensorChunk {
  std::vector<float> a;
  std::vector<float> b;
  std::size_t frames = 0;
};

class ReadAhead {
 public:
  // Fills a chunk with the next frames (reusing its buffers); false when that was the last one.
  using Fill = std::function<bool(SensorChunk&)>;

  // Starts reading at once; fill runs on the reading thread alone. Every chunk goes to each
  // of `consumers` consumers (numbered from 0) and is refilled once all are done with it.
  ReadAhead(Fill fill, std::size_t consumers);
  // Cancels, and waits for the reading thread (which finishes the chunk it is filling).
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The consumer's next chunk, in order, valid until the consumer's next call; null after the
  // last chunk, once reading failed (see rethrow_read_error) or once cancelled.
  const SensorChunk* next(std::size_t consumer);
  // Stops reading and hands no consumer another chunk: for a consumer that failed, so that no
  // one waits for it.
  void cancel();
  // What reading threw, if it did.
  void rethrow_read_error();

 private:
  void read_all();
  bool may_fill(std::size_t chunk) const;

  // Chunks in memory: one held by each consumer, one being filled, one to spare for an uneven
  // pace.
  static constexpr std::size_t kSlots = 4;

  Fill fill_;
  std::vector<SensorChunk> slots_;  // chunk k in slots_[k % kSlots]
  std::mutex mutex_;                 // guards what follows, up to the thread
  std::condition_variable slot_freed_;  // for the reading thread
  std::condition_variable filled_one_;  // for the consumers
  std::size_t filled_ = 0;          // chunks filled
  std::vector<std::size_t> given_;  // per consumer: chunks handed to it
  std::vector<std::size_t> done_;   // per consumer: chunks it is done with
  bool ended_ = false;              // no chunk follows those filled
  bool cancelled_ = false;
  std::exception_ptr read_error_;
  std::jthread thread_;  // last: started once the rest exists, joined before it goes
};

}  // namespace tessaran
