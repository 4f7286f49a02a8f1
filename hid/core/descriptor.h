// Report lengths from a HID report descriptor, as the Windows HID service reports them in its
// capabilities: the longest report of each direction in bytes, plus one byte for the report id
// (counted even when the device uses no ids), 0 when the direction has no report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaran::orvohid {

struct ReportLengths {
    std::uint16_t input = 0;
    std::uint16_t output = 0;
};

// Pure; a truncated descriptor yields what its complete items describe. Lengths saturate at
// 65535 (the record's 16-bit fields); the reader refuses anything above its buffer anyway.
ReportLengths report_lengths(const std::uint8_t* descriptor, std::size_t size);

}  // namespace tessaran::orvohid
