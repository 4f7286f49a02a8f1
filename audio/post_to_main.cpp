#include "audio/post_to_main.h"

#include <utility>

namespace tessaran {

void ManualQueue::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  posted_.notify_all();
}

bool ManualQueue::run_one() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    fn = std::move(queue_.front());
    queue_.pop_front();
  }
  fn();
  return true;
}

std::size_t ManualQueue::drain() {
  std::size_t n = 0;
  while (run_one()) ++n;
  return n;
}

std::size_t ManualQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool ManualQueue::process_messages(std::chrono::milliseconds max_wait) {
  if (drain() > 0) return true;
  if (idle_hook_) return idle_hook_() || drain() > 0;
  {
    // Requests of a real-time service thread.
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, max_wait, [this] { return !queue_.empty(); })) return false;
  }
  return drain() > 0;
}

}  // namespace tessaran
