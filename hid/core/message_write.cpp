#include <algorithm>
#include <array>

#include "hid/core/message.h"
#include "hid/core/packet.h"
#include "hid/core/report_io.h"

namespace tessaran::orvohid {
namespace {

enum class Sent { Whole, Short, Timeout, Failed };

Sent send_report(HidDevice& device, const std::uint8_t* report, std::size_t length)
{
    const IoResult io = write_report(device.handle, device.write_overlapped, report, length,
                                     device.write_timeout_ms);
    switch (io.status) {
    case IoStatus::Done: return io.bytes < length ? Sent::Short : Sent::Whole;
    case IoStatus::Timeout: return Sent::Timeout;
    case IoStatus::Failed: break;
    }
    return Sent::Failed;
}

}  // namespace

int write_message(HidDevice& device, const std::uint8_t* data, std::uint32_t length,
                  std::uint32_t* sent)
{
    if (length > ORVOHID_MESSAGE_MAX)
        return ORVOHID_TOO_LONG;
    // Built on the stack rather than in report_buffer, which belongs to the reading thread.
    std::array<std::uint8_t, ORVOHID_REPORT_BUFFER_SIZE> report;
    const std::uint8_t total = packet_count(length);
    std::uint32_t remaining = length;
    std::uint8_t sequence = 1;
    int result = ORVOHID_OK;
    while (remaining > 0 && result == ORVOHID_OK) {
        const auto n = static_cast<std::uint8_t>(std::min<std::uint32_t>(remaining,
                                                                          ORVOHID_PAYLOAD_MAX));
        if (device.is_open == 0) {
            result = ORVOHID_NOT_OPEN;
            break;
        }
        // A report too small for the packet would silently cut the payload.
        const std::size_t report_length = device.output_report_length;
        if (report_length > report.size() ||
            !build_packet(report.data(), report_length, sequence, total,
                          data + (length - remaining), n)) {
            result = ORVOHID_IO_ERROR;
            break;
        }
        switch (send_report(device, report.data(), report_length)) {
        case Sent::Whole: remaining -= n; ++sequence; break;
        case Sent::Short: return ORVOHID_IO_ERROR;  // `sent` deliberately left untouched
        case Sent::Timeout: result = ORVOHID_TIMEOUT; break;
        case Sent::Failed: result = ORVOHID_IO_ERROR; break;
        }
    }
    if (sent != nullptr)
        *sent = length - remaining;
    return result;
}

}  // namespace tessaran::orvohid
