// One HID report of the instrument's message protocol: header and payload, both directions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaran::orvohid {

// id, sequence, total, payload length
inline constexpr std::size_t packet_header_bytes = 4;

enum class PacketKind {
    Valid,
    Foreign,    // another report id: not ours, skipped by the reader
    Malformed,  // our id, but a header that would lead past the report or the message
};

struct Packet {
    PacketKind kind = PacketKind::Malformed;
    std::uint8_t sequence = 0;
    std::uint8_t total = 0;
    std::uint8_t length = 0;  // payload bytes, which follow the header
};

// `bytes` is what the device actually delivered, which may be less than the report length.
Packet parse_packet(const std::uint8_t* report, std::size_t bytes);

// Ceil(length / 60); only meaningful for lengths up to 15300.
std::uint8_t packet_count(std::uint32_t length);

// Fills report[0 .. report_length) with header, payload and zero padding. Returns false and
// writes nothing when the report cannot hold header and payload.
bool build_packet(std::uint8_t* report, std::size_t report_length, std::uint8_t sequence,
                  std::uint8_t total, const std::uint8_t* payload, std::uint8_t length);

}  // namespace tessaran::orvohid
