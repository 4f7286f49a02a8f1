#include "audio/platform/service_thread.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tessaran {

namespace {
std::atomic<unsigned> failures_armed{0};
}

void fail_next_service_threads(unsigned count) { failures_armed = count; }

MMRESULT start_service_thread(std::thread& thread, std::function<void()> body) {
  try {
    for (unsigned n = failures_armed.load(); n > 0;)
      if (failures_armed.compare_exchange_weak(n, n - 1))
        throw std::system_error(EAGAIN, std::generic_category(), "thread creation refused");
    thread = std::thread(std::move(body));
    return MMSYSERR_NOERROR;
  } catch (const std::system_error&) {
    return MMSYSERR_NOMEM;
  }
}

}  // namespace tessaran
