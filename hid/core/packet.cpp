#include "hid/core/packet.h"

#include <cstring>

#include "hid/orvohid.h"

namespace tessaran::orvohid {

Packet parse_packet(const std::uint8_t* report, std::size_t bytes)
{
    Packet p;
    if (bytes == 0)
        return p;
    if (report[0] != ORVOHID_REPORT_ID) {
        p.kind = PacketKind::Foreign;
        return p;
    }
    if (bytes < packet_header_bytes)
        return p;
    p.sequence = report[1];
    p.total = report[2];
    p.length = report[3];
    // A total of 0 or a sequence beyond it would leave packets_remaining negative; a payload
    // beyond 60 or beyond what arrived would be copied from stale or foreign memory.
    const bool sane = p.total != 0 && p.sequence != 0 && p.sequence <= p.total &&
                      p.length <= ORVOHID_PAYLOAD_MAX &&
                      packet_header_bytes + p.length <= bytes;
    p.kind = sane ? PacketKind::Valid : PacketKind::Malformed;
    return p;
}

std::uint8_t packet_count(std::uint32_t length)
{
    return static_cast<std::uint8_t>((length + ORVOHID_PAYLOAD_MAX - 1) / ORVOHID_PAYLOAD_MAX);
}

bool build_packet(std::uint8_t* report, std::size_t report_length, std::uint8_t sequence,
                  std::uint8_t total, const std::uint8_t* payload, std::uint8_t length)
{
    if (length > ORVOHID_PAYLOAD_MAX || report_length < packet_header_bytes + length)
        return false;
    report[0] = ORVOHID_REPORT_ID;
    report[1] = sequence;
    report[2] = total;
    report[3] = length;
    if (length > 0)
        std::memcpy(report + packet_header_bytes, payload, length);
    std::memset(report + packet_header_bytes + length, 0,
                report_length - packet_header_bytes - length);
    return true;
}

}  // namespace tessaran::orvohid
