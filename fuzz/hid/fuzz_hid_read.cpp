// Arbitrary report streams from the instrument into HID_ReadFile's body, through the test
// transport: the real open, epoll and read code, with a socketpair as the device node.
//
// Input: 2 bytes caller buffer size (little-endian, modulo 16000); 2 bytes input report
// length (top bit clear: the descriptor's 65; set: the low 15 bits as the record's value, so
// lengths beyond report_buffer or below a header occur); then reports, each a length byte
// followed by that many bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hid/core/device.h"
#include "hid/core/message.h"
#include "hid/testing/fake_instrument.h"

namespace {

using namespace tessaran::orvohid;

constexpr std::size_t max_reports = 64;  // stays within the socket's queue
constexpr int max_calls = 600;

struct Bench {
    testing::FakeSysfs sysfs;
    testing::FakeTransport transport{sysfs};
    Bench() { sysfs.add({}); }
};

void feed(int instrument, const std::uint8_t* data, std::size_t size)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_reports && pos < size; ++n) {
        const std::size_t length = data[pos++];
        const std::size_t take = length < size - pos ? length : size - pos;
        if (send(instrument, data + pos, take, MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            break;
        pos += take;
    }
    ::close(instrument);  // what is queued stays readable; then the host sees the end
}

bool known_result(int r)
{
    return r == ORVOHID_OK || r == ORVOHID_OK_LEFTOVER || r == ORVOHID_BUFFER_FULL ||
           r == ORVOHID_OUT_OF_SEQUENCE || r == ORVOHID_TIMEOUT || r == ORVOHID_IO_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Bench bench;
    if (size < 4)
        return 0;
    const std::uint32_t buffer_size = (data[0] | data[1] << 8) % 16000;
    const std::uint16_t length_field = static_cast<std::uint16_t>(data[2] | data[3] << 8);

    HidDevice d{};
    init_device(d);
    if (open_device(d, bench.transport, 0x1234, 0x5678, 0) != ORVOHID_OK)
        __builtin_trap();
    feed(bench.transport.take_instrument(), data + 4, size - 4);
    d.read_timeout_ms = 0;
    if (length_field & 0x8000)
        d.input_report_length = length_field & 0x7FFF;

    std::vector<std::uint8_t> buffer(buffer_size);  // exact size: ASan sees any overrun
    for (int call = 0; call < max_calls; ++call) {
        std::uint32_t got = 0;
        const int r = read_message(d, buffer.data(), buffer_size, &got);
        if (!known_result(r) || got > buffer_size || d.pending_bytes > ORVOHID_PAYLOAD_MAX)
            __builtin_trap();
        if (r == ORVOHID_IO_ERROR || r == ORVOHID_TIMEOUT)
            break;
    }
    close_device(d);
    return 0;
}
