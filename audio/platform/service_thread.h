#pragma once
// Starting a device's service thread. The system may have no thread left for us
// (std::thread throws std::system_error): the device then fails to open with an error result
// instead of the exception escaping through the component.
#include <functional>
#include <thread>

#include "audio/platform/wave_types.h"

namespace tessaran {

// MMSYSERR_NOMEM when the thread cannot be made; `thread` is then left as it was.
MMRESULT start_service_thread(std::thread& thread, std::function<void()> body);

// For tests: the next `count` starts fail as if the system had no thread left.
void fail_next_service_threads(unsigned count);

}  // namespace tessaran
