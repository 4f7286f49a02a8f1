#pragma once
// Requests from the audio service threads to the main thread. The program implements
// MainThread with a queued call into its event loop; tests use ManualQueue and run the posted
// requests by hand, which keeps a stepped simulation deterministic.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tessaran {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Any thread: `fn` runs later on the main thread; requests run in the order they were posted.
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Main thread: runs posted requests, waiting up to max_wait for one to arrive. False when
  // nothing ran and nothing more can arrive without the caller's help, so that a loop waiting
  // for a device state can give up instead of spinning.
  virtual bool process_messages(std::chrono::milliseconds max_wait) = 0;
};

class ManualQueue final : public MainThread {
 public:
  void post_to_main(std::function<void()> fn) override;
  bool process_messages(std::chrono::milliseconds max_wait) override;

  // Runs requests, including those they post, until the queue is empty; returns how many ran.
  std::size_t drain();
  // Runs the oldest request; false if there was none.
  bool run_one();
  std::size_t pending() const;

  // Called by process_messages when the queue is empty, instead of waiting: a test that waits
  // inside the component (a player's Stop, a PlayFile that must let a file end) lets its
  // stepped clock run here. It returns false when the clock cannot advance any more.
  void set_idle_hook(std::function<bool()> hook) { idle_hook_ = std::move(hook); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::function<bool()> idle_hook_;
};

}  // namespace tessaran
