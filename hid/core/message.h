// The instrument's message protocol over single reports: splitting a message into packets,
// reassembling it with sequence checks, and handing it out in pieces to small buffers.
// These are the bodies of HID_WriteFile, HID_ReadFile and HID_FlushBuffer.
#pragma once

#include <cstdint>

#include "hid/orvohid.h"

namespace tessaran::orvohid {

int write_message(HidDevice& device, const std::uint8_t* data, std::uint32_t length,
                  std::uint32_t* sent);
int read_message(HidDevice& device, std::uint8_t* buffer, std::uint32_t size,
                 std::uint32_t* got);
int flush_input(HidDevice& device);

}  // namespace tessaran::orvohid
