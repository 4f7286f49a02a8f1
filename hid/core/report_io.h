// The platform's part of moving single reports: the message protocol above it knows nothing of
// descriptors, poll or errno. One implementation per platform folder (hid/linux/).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hid/orvohid.h"

namespace tessaran::orvohid {

enum class IoStatus {
    Done,     // `bytes` moved; a write may still be short
    Timeout,  // nothing moved within the time-out
    Failed,   // error, cancelled wait, or end of the device
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
};

// Waits up to timeout_ms (0xFFFFFFFF: no limit) on the direction's wait object for one report.
// The overlapped record receives the errno and byte count of the transfer.
IoResult read_report(int fd, HidOverlapped& ov, std::uint8_t* report, std::size_t length,
                     std::uint32_t timeout_ms);
IoResult write_report(int fd, HidOverlapped& ov, const std::uint8_t* report, std::size_t length,
                      std::uint32_t timeout_ms);

// The wait objects that stand in the overlapped records' event fields.
bool create_wait_objects(HidDevice& device);
void close_wait_objects(HidDevice& device);

// Reads and drops every input report the device has queued; `scratch` takes each one.
// Returns 0, -9 for an invalid descriptor, -100 for another read failure.
int drain_input(int fd, std::uint8_t* scratch, std::size_t length);

}  // namespace tessaran::orvohid
