#pragma once
// Faults that a test arms on the simulated devices: the chosen call fails once with a code.
#include <array>
#include <cstddef>
#include <mutex>

#include "audio/platform/wave_types.h"

namespace tessaran {

enum class SimOp : std::size_t {
  alloc,  // memory for formats, headers and buffers
  open_in, prepare_in, add_buffer, start_in, reset_in, unprepare_in, close_in,
  open_out, prepare_out, write_out, reset_out, unprepare_out, close_out,
  out_caps, get_volume, set_volume,
  mixer_open, mixer_line, mixer_controls, mixer_get, mixer_set,
  count_
};

class SimFaults {
 public:
  // After `skip` more successful calls of `op`, the next one fails with `code` (once).
  void arm(SimOp op, MMRESULT code, unsigned skip = 0) {
    std::lock_guard lock(mutex_);
    plans_[static_cast<std::size_t>(op)] = Plan{code, skip, true};
  }
  void clear() {
    std::lock_guard lock(mutex_);
    plans_ = {};
  }
  // Called by the devices: the code this call fails with, or MMSYSERR_NOERROR.
  MMRESULT check(SimOp op) {
    std::lock_guard lock(mutex_);
    Plan& p = plans_[static_cast<std::size_t>(op)];
    if (!p.armed) return MMSYSERR_NOERROR;
    if (p.skip > 0) {
      --p.skip;
      return MMSYSERR_NOERROR;
    }
    p.armed = false;
    return p.code;
  }

 private:
  struct Plan {
    MMRESULT code = MMSYSERR_NOERROR;
    unsigned skip = 0;
    bool armed = false;
  };
  std::mutex mutex_;
  std::array<Plan, static_cast<std::size_t>(SimOp::count_)> plans_{};
};

}  // namespace tessaran
