#include <cstring>

#include "hid/core/message.h"
#include "hid/core/packet.h"
#include "hid/core/report_io.h"

namespace tessaran::orvohid {
namespace {

// The caller's buffer and how much of it this call has filled.
struct Delivery {
    std::uint8_t* buffer;
    std::uint32_t size;
    std::uint32_t delivered = 0;

    std::uint32_t space() const { return size - delivered; }
    void take(const std::uint8_t* from, std::uint32_t n)
    {
        if (n > 0)
            std::memcpy(buffer + delivered, from, n);
        delivered += n;
    }
};

// Hands out the payload bytes a previous call could not deliver. Returns -7 when they
// alone fill the buffer, 1 when they were all delivered, 0 when there were none.
int take_leftover(HidDevice& d, Delivery& out)
{
    std::uint8_t* const kept = d.report_buffer;
    if (d.pending_bytes > sizeof d.report_buffer) {  // a record scribbled on by its owner
        d.pending_bytes = 0;
        d.packets_remaining = 0;
        return ORVOHID_IO_ERROR;
    }
    if (d.pending_bytes > out.size) {
        out.take(kept, out.size);
        std::memmove(kept, kept + out.size, d.pending_bytes - out.size);
        d.pending_bytes = static_cast<std::uint16_t>(d.pending_bytes - out.size);
        return ORVOHID_BUFFER_FULL;
    }
    if (d.pending_bytes == 0)
        return ORVOHID_OK;
    out.take(kept, d.pending_bytes);
    d.pending_bytes = 0;
    return ORVOHID_OK_LEFTOVER;
}

// Keeps what does not fit at the start of report_buffer for the next call.
int keep_rest(HidDevice& d, Delivery& out, const std::uint8_t* payload, std::uint8_t length)
{
    const std::uint32_t fits = out.space();
    out.take(payload, fits);
    std::memmove(d.report_buffer, payload + fits, length - fits);
    d.pending_bytes = static_cast<std::uint16_t>(length - fits);
    return ORVOHID_BUFFER_FULL;
}

// Reads packets until the message's last one, an error, or a full buffer. `result` is the
// code so far (0, or 1 after left-over bytes).
int receive_packets(HidDevice& d, Delivery& out, int result)
{
    // A message broken off by a time-out or a full buffer resumes with whatever packet comes
    // next; a fresh message must start at packet 1.
    bool resynchronise = d.packets_remaining > 0;
    unsigned expected = 1;
    for (;;) {
        if (d.is_open == 0)
            return ORVOHID_NOT_OPEN;
        const std::size_t length = d.input_report_length;
        if (length < packet_header_bytes || length > sizeof d.report_buffer)
            return ORVOHID_IO_ERROR;
        const IoResult io = read_report(d.handle, d.read_overlapped, d.report_buffer, length,
                                        d.read_timeout_ms);
        if (io.status == IoStatus::Timeout)
            return out.delivered > 0 ? result : ORVOHID_TIMEOUT;
        if (io.status == IoStatus::Failed)
            return ORVOHID_IO_ERROR;
        const Packet p = parse_packet(d.report_buffer, io.bytes);
        if (p.kind == PacketKind::Foreign)
            continue;
        if (p.kind == PacketKind::Malformed) {
            d.packets_remaining = 0;
            return ORVOHID_IO_ERROR;
        }
        d.packets_remaining = static_cast<std::uint16_t>(p.total - p.sequence);
        if (resynchronise) {
            expected = p.sequence;
            resynchronise = false;
        }
        if (p.sequence != expected) {
            d.packets_remaining = 0;
            return ORVOHID_OUT_OF_SEQUENCE;
        }
        ++expected;
        const std::uint8_t* payload = d.report_buffer + packet_header_bytes;
        if (p.length > out.space())
            return keep_rest(d, out, payload, p.length);
        out.take(payload, p.length);
        if (p.sequence == p.total)
            return result;
    }
}

}  // namespace

int read_message(HidDevice& device, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* got)
{
    Delivery out{buffer, size};
    int result = take_leftover(device, out);
    // Left-over bytes of a message's last packet end the call: waiting on would glue the next
    // message onto this one's tail.
    const bool message_done = result == ORVOHID_OK_LEFTOVER && device.packets_remaining == 0;
    if (result >= 0 && !message_done)
        result = receive_packets(device, out, result);
    if (got != nullptr)
        *got = out.delivered;
    return result;
}

int flush_input(HidDevice& device)
{
    // A message broken off before the flush (or before the open, which flushes) is gone: the
    // next read must not resume it with whatever packet comes.
    device.pending_bytes = 0;
    device.packets_remaining = 0;
    if (device.handle == 0 || device.handle == -1)
        return ORVOHID_OS_REFUSED;
    return drain_input(device.handle, device.report_buffer, sizeof device.report_buffer);
}

}  // namespace tessaran::orvohid
