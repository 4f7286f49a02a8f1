// The message protocol end to end: the real open, epoll waits, reads and writes run against a
// fake instrument on the far end of a SOCK_SEQPACKET socketpair.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <numeric>

#include "hid/core/device.h"
#include "hid/core/message.h"
#include "hid/testing/fake_instrument.h"

namespace tessaran::orvohid {
namespace {

using testing::Bytes;
using testing::FakeInstrument;
using testing::make_report;

constexpr std::uint32_t untouched = 0xDEADBEEF;

Bytes pattern(std::size_t n, std::uint8_t seed = 3)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

class MessageTest : public ::testing::Test {
protected:
    void open(bool stalled = false)
    {
        sysfs.add({});
        d.read_timeout_ms = 5000;
        d.write_timeout_ms = 5000;
        init_device(d);
        ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
        instrument = std::make_unique<FakeInstrument>(transport.take_instrument(), stalled);
    }
    void SetUp() override { open(); }
    void TearDown() override { close_device(d); }

    // Reads into a buffer of `size` bytes followed by guard bytes that must stay intact.
    int read(std::uint32_t size, Bytes& data)
    {
        Bytes buffer(size + 16, 0xA5);
        std::uint32_t got = untouched;
        const int r = read_message(d, buffer.data(), size, &got);
        EXPECT_NE(got, untouched);
        EXPECT_EQ(Bytes(buffer.begin() + size, buffer.end()), Bytes(16, 0xA5)) << "overrun";
        data.assign(buffer.begin(), buffer.begin() + std::min(got, size));
        return r;
    }

    testing::FakeSysfs sysfs;
    testing::FakeTransport transport{sysfs};
    HidDevice d{};
    std::unique_ptr<FakeInstrument> instrument;
};

struct WriteCase {
    std::uint32_t length;
    int result;
    std::uint32_t sent;
    std::size_t reports;
};

class WriteSizes : public MessageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteSizes, SplitIntoPacketsOfSixty)
{
    const WriteCase c = GetParam();
    const Bytes data = pattern(c.length);
    std::uint32_t sent = untouched;
    EXPECT_EQ(write_message(d, data.data(), c.length, &sent), c.result);
    EXPECT_EQ(sent, c.sent);
    // A one-byte marker message behind it shows that nothing else went out.
    const Bytes marker = {0x99};
    ASSERT_EQ(write_message(d, marker.data(), 1, nullptr), ORVOHID_OK);
    const auto reports = instrument->received(c.reports + 1);
    ASSERT_EQ(reports.size(), c.reports + 1);
    EXPECT_EQ(reports.back(), make_report(1, 1, marker));

    Bytes joined;
    for (std::size_t i = 0; i < c.reports; ++i) {
        const Bytes& r = reports[i];
        ASSERT_EQ(r.size(), 65u);  // output_report_length from the descriptor
        EXPECT_EQ(r[1], i + 1);
        EXPECT_EQ(r[2], c.reports);
        const std::size_t n = r[3];
        EXPECT_EQ(n, i + 1 < c.reports ? 60u : c.length - 60 * i);
        EXPECT_EQ(Bytes(r.begin() + 4 + n, r.end()), Bytes(61 - n, 0));
        joined.insert(joined.end(), r.begin() + 4, r.begin() + 4 + n);
    }
    EXPECT_EQ(joined, c.result == ORVOHID_OK ? data : Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteSizes,
                         ::testing::Values(WriteCase{0, ORVOHID_OK, 0, 0},
                                           WriteCase{60, ORVOHID_OK, 60, 1},
                                           WriteCase{61, ORVOHID_OK, 61, 2},
                                           WriteCase{15300, ORVOHID_OK, 15300, 255},
                                           WriteCase{15301, ORVOHID_TOO_LONG, untouched, 0}));

TEST_F(MessageTest, WriteRefusesReportLengthsThatCannotHoldThePacket)
{
    const Bytes data = pattern(60);
    const std::pair<std::uint16_t, int> cases[] = {
        {0, ORVOHID_IO_ERROR}, {63, ORVOHID_IO_ERROR}, {8193, ORVOHID_IO_ERROR}, {64, ORVOHID_OK}};
    for (const auto& [length, result] : cases) {
        d.output_report_length = length;
        std::uint32_t sent = untouched;
        EXPECT_EQ(write_message(d, data.data(), 60, &sent), result) << length;
        EXPECT_EQ(sent, result == ORVOHID_OK ? 60u : 0u) << length;
    }
    EXPECT_EQ(instrument->received(1).size(), 1u);
}

TEST_F(MessageTest, WriteTimesOutWhenTheInstrumentStopsReading)
{
    close_device(d);
    instrument.reset();
    sysfs.unplug("hidraw0");
    open(/*stalled=*/true);
    const int tiny = 1;  // the kernel raises it to its minimum, a few reports
    ASSERT_EQ(setsockopt(d.handle, SOL_SOCKET, SO_SNDBUF, &tiny, sizeof tiny), 0);
    d.write_timeout_ms = 50;
    const Bytes data = pattern(ORVOHID_MESSAGE_MAX);
    std::uint32_t sent = untouched;
    EXPECT_EQ(write_message(d, data.data(), ORVOHID_MESSAGE_MAX, &sent), ORVOHID_TIMEOUT);
    EXPECT_LT(sent, ORVOHID_MESSAGE_MAX);
    EXPECT_EQ(sent % 60, 0u);
}

TEST_F(MessageTest, WriteFailsWhenTheRecordIsClosedOrTheInstrumentGone)
{
    const Bytes data = pattern(100);
    std::uint32_t sent = untouched;
    instrument.reset();  // closes the far end
    EXPECT_EQ(write_message(d, data.data(), 100, &sent), ORVOHID_IO_ERROR);
    EXPECT_EQ(sent, 0u);
    close_device(d);
    EXPECT_EQ(write_message(d, data.data(), 100, &sent), ORVOHID_NOT_OPEN);
    EXPECT_EQ(sent, 0u);
}

TEST_F(MessageTest, LongMessageIntoSmallBufferArrivesInPieces)
{
    const Bytes message = pattern(100);
    instrument->send_message(message);
    Bytes first, second;
    EXPECT_EQ(read(50, first), ORVOHID_BUFFER_FULL);
    EXPECT_EQ(first, Bytes(message.begin(), message.begin() + 50));
    EXPECT_EQ(d.pending_bytes, 10);
    EXPECT_EQ(read(50, second), ORVOHID_OK_LEFTOVER);  // 10 left over, then the 40 of packet 2
    EXPECT_EQ(second, Bytes(message.begin() + 50, message.end()));
    EXPECT_EQ(d.pending_bytes, 0);
    EXPECT_EQ(d.packets_remaining, 0);
}

TEST_F(MessageTest, LeftoverOfTheLastPacketIsNotGluedToTheNextMessage)
{
    const Bytes one = pattern(60, 1), two = pattern(10, 2);
    instrument->send_message(one);
    instrument->send_message(two);
    Bytes a, b, c;
    EXPECT_EQ(read(50, a), ORVOHID_BUFFER_FULL);
    EXPECT_EQ(read(50, b), ORVOHID_OK_LEFTOVER);
    EXPECT_EQ(b, Bytes(one.begin() + 50, one.end()));
    EXPECT_EQ(read(50, c), ORVOHID_OK);
    EXPECT_EQ(c, two);
}

TEST_F(MessageTest, ReadSkipsForeignReportsAndReassembles)
{
    const Bytes message = pattern(150);
    instrument->send(Bytes{0x01, 1, 1, 3, 9, 9, 9});
    instrument->send_message(message);
    Bytes got;
    EXPECT_EQ(read(ORVOHID_MESSAGE_MAX, got), ORVOHID_OK);
    EXPECT_EQ(got, message);
}

TEST_F(MessageTest, PacketOutOfSequenceEndsTheCall)
{
    instrument->send(make_report(1, 3, pattern(60)));
    instrument->send(make_report(3, 3, pattern(60)));
    Bytes got;
    EXPECT_EQ(read(1000, got), ORVOHID_OUT_OF_SEQUENCE);
    EXPECT_EQ(got, pattern(60));
    EXPECT_EQ(d.packets_remaining, 0);
}

TEST_F(MessageTest, ReadTimeOuts)
{
    d.read_timeout_ms = 30;
    Bytes got;
    EXPECT_EQ(read(100, got), ORVOHID_TIMEOUT);
    EXPECT_TRUE(got.empty());

    // A message that breaks off returns what came, and the next call picks up packet 2.
    const Bytes message = pattern(100);
    instrument->send(make_report(1, 2, Bytes(message.begin(), message.begin() + 60)));
    EXPECT_EQ(read(200, got), ORVOHID_OK);
    EXPECT_EQ(got, Bytes(message.begin(), message.begin() + 60));
    EXPECT_EQ(d.packets_remaining, 1);
    instrument->send(make_report(2, 2, Bytes(message.begin() + 60, message.end())));
    EXPECT_EQ(read(200, got), ORVOHID_OK);
    EXPECT_EQ(got, Bytes(message.begin() + 60, message.end()));
}

TEST_F(MessageTest, ReadEndsWithErrorWhenNotOpenOrTheInstrumentHangsUp)
{
    Bytes got;
    instrument->hang_up();
    EXPECT_EQ(read(100, got), ORVOHID_IO_ERROR);
    close_device(d);
    EXPECT_EQ(read(100, got), ORVOHID_NOT_OPEN);
}

struct BoundsCase {
    const char* what;
    Bytes report;  // sent by the instrument; none when empty
    std::uint16_t input_report_length;
    std::uint16_t pending_bytes;
};

TEST_F(MessageTest, MalformedReportsAndRecordsAreRefusedWithoutOverrun)
{
    const std::vector<BoundsCase> cases = {
        {"payload above 60", make_report(1, 1, pattern(61)), 65, 0},
        {"payload beyond the report", {0x54, 1, 1, 50, 1, 2, 3}, 65, 0},
        {"total of 0", {0x54, 1, 0, 2, 1, 2}, 65, 0},
        {"sequence beyond total", {0x54, 2, 1, 2, 1, 2}, 65, 0},
        {"header cut short", {0x54, 1}, 65, 0},
        {"input report beyond report_buffer", {}, 9000, 0},
        {"input report shorter than a header", {}, 3, 0},
        {"pending beyond report_buffer", {}, 65, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.input_report_length = c.input_report_length;
        d.pending_bytes = c.pending_bytes;
        d.packets_remaining = 0;
        if (!c.report.empty())
            instrument->send(c.report);
        Bytes got;
        EXPECT_EQ(read(16, got), ORVOHID_IO_ERROR);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(d.packets_remaining, 0);
        EXPECT_EQ(d.pending_bytes, 0);
    }
}

TEST_F(MessageTest, FlushDropsLeftoverAndQueuedReports)
{
    instrument->send_message(pattern(100));
    Bytes got;
    ASSERT_EQ(read(50, got), ORVOHID_BUFFER_FULL);
    instrument->send_message(pattern(30));
    // The fake writes synchronously, so both reports are queued before the flush.
    EXPECT_EQ(flush_input(d), ORVOHID_OK);
    EXPECT_EQ(d.pending_bytes, 0);
    d.read_timeout_ms = 30;
    EXPECT_EQ(read(50, got), ORVOHID_TIMEOUT);

    close_device(d);
    EXPECT_EQ(flush_input(d), ORVOHID_OS_REFUSED);
}

// A message broken off after its first packet leaves packets_remaining behind; a flush or a
// new open starts afresh, so a stray later packet is not taken as that message's continuation.
TEST_F(MessageTest, FlushAndOpenForgetAMessageBrokenOff)
{
    d.read_timeout_ms = 30;
    instrument->send(make_report(1, 3, pattern(60)));
    Bytes got;
    ASSERT_EQ(read(1000, got), ORVOHID_OK);  // what came before the time-out
    ASSERT_EQ(d.packets_remaining, 2);
    EXPECT_EQ(flush_input(d), ORVOHID_OK);
    EXPECT_EQ(d.packets_remaining, 0);
    instrument->send(make_report(2, 2, pattern(60, 9)));  // the tail of a message never begun
    EXPECT_EQ(read(1000, got), ORVOHID_OUT_OF_SEQUENCE);

    instrument->send(make_report(1, 3, pattern(60)));
    ASSERT_EQ(read(1000, got), ORVOHID_OK);
    ASSERT_EQ(d.packets_remaining, 2);
    close_device(d);
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(d.packets_remaining, 0);
}

}  // namespace
}  // namespace tessaran::orvohid
