// Pure parsers: packet headers, report descriptors, uevent text, serial numbers.
#include <gtest/gtest.h>

#include <vector>

#include "hid/core/descriptor.h"
#include "hid/core/packet.h"
#include "hid/linux/sysfs.h"
#include "hid/testing/fake_instrument.h"

namespace tessaran::orvohid {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct PacketCase {
    const char* what;
    Bytes report;
    PacketKind kind;
};

TEST(Packet, HeaderIsCheckedAgainstTheBytesReceived)
{
    const std::vector<PacketCase> cases = {
        {"first of two", {0x54, 1, 2, 60}, PacketKind::Malformed},  // 60 bytes promised, 0 here
        {"full packet", testing::make_report(1, 2, Bytes(60, 7)), PacketKind::Valid},
        {"empty payload", {0x54, 1, 1, 0}, PacketKind::Valid},
        {"last of 255", testing::make_report(255, 255, Bytes(60, 1)), PacketKind::Valid},
        {"other report id", {0x01, 1, 1, 0}, PacketKind::Foreign},
        {"nothing received", {}, PacketKind::Malformed},
        {"header cut short", {0x54, 1, 1}, PacketKind::Malformed},
        {"payload above 60", testing::make_report(1, 1, Bytes(61, 0)), PacketKind::Malformed},
        {"total of 0", {0x54, 1, 0, 0}, PacketKind::Malformed},
        {"sequence 0", {0x54, 0, 1, 0}, PacketKind::Malformed},
        {"sequence beyond total", {0x54, 3, 2, 0}, PacketKind::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_packet(c.report.data(), c.report.size()).kind, c.kind);
    }
    const Bytes r = testing::make_report(2, 3, Bytes(40, 9));
    const Packet p = parse_packet(r.data(), r.size());
    EXPECT_EQ(p.sequence, 2);
    EXPECT_EQ(p.total, 3);
    EXPECT_EQ(p.length, 40);
}

TEST(Packet, BuildPadsWithZerosAndRefusesReportsTooSmall)
{
    const Bytes payload = {1, 2, 3};
    Bytes report(10, 0xEE);
    ASSERT_TRUE(build_packet(report.data(), 9, 4, 5, payload.data(), 3));
    EXPECT_EQ(report, (Bytes{0x54, 4, 5, 3, 1, 2, 3, 0, 0, 0xEE}));

    Bytes small(6, 0xEE);
    EXPECT_FALSE(build_packet(small.data(), small.size(), 1, 1, payload.data(), 3));
    EXPECT_EQ(small, Bytes(6, 0xEE));
}

TEST(Packet, CountIsCeilOfSixtieths)
{
    const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {1, 1}, {60, 1}, {61, 2},
                                                   {15300, 255}};
    for (const auto& [length, count] : cases)
        EXPECT_EQ(packet_count(length), count) << length;
}

struct DescriptorCase {
    const char* what;
    Bytes descriptor;
    std::uint16_t input;
    std::uint16_t output;
};

TEST(Descriptor, ReportLengthsIncludeTheIdByte)
{
    const std::vector<DescriptorCase> cases = {
        {"instrument", testing::instrument_descriptor(), 65, 65},
        {"empty", {}, 0, 0},
        // No report ids: 8 bytes in, nothing out; the id byte is still counted.
        {"no ids", {0x75, 0x08, 0x95, 0x08, 0x81, 0x02}, 9, 0},
        // Two ids: the longer report wins (id 1: 4 bytes, id 2: 3 bits + 5 bits + 16 bits).
        {"longest id",
         {0x85, 0x01, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x85, 0x02, 0x75, 0x03, 0x95, 0x01,
          0x81, 0x02, 0x75, 0x05, 0x81, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
         5, 0},
        // Pop brings back size 8 / count 2 saved by Push, so the output is 16 bits, not 1.
        {"push pop", {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x01, 0x95, 0x01, 0xB4, 0x91, 0x02},
         0, 3},
        // A long item (0xFE, size 2, tag) is skipped whole, though its data reads as an Input.
        {"long item", {0xFE, 0x02, 0x10, 0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02}, 0, 2},
        // The last item promises two data bytes but only one arrived.
        {"truncated", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x96, 0x01}, 3, 0},
        // 4-byte count 0x10000 of bytes: 65537 saturates at 65535.
        {"huge", {0x75, 0x08, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x02}, 65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportLengths l = report_lengths(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(l.input, c.input);
        EXPECT_EQ(l.output, c.output);
    }
}

TEST(Sysfs, UeventGivesIdsAndSerial)
{
    const auto ids = parse_uevent(
        "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C52B\nHID_NAME=Logitech USB Receiver\n"
        "HID_PHYS=usb-0000:00:14.0-1/input2\nHID_UNIQ=AB-12\nMODALIAS=hid:b0003g0001\n");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->bus, 3);
    EXPECT_EQ(ids->vendor, 0x046D);
    EXPECT_EQ(ids->product, 0xC52B);
    EXPECT_EQ(ids->serial, "AB-12");

    const char* broken[] = {"", "HID_NAME=x\n", "HID_ID=0003:046D\n", "HID_ID=0003:0001046D:1\n",
                            "HID_ID=0003:046D:XYZ\n"};
    for (const char* text : broken)
        EXPECT_FALSE(parse_uevent(text)) << text;
}

TEST(Sysfs, SerialDecodesUtf8AndMarksBrokenBytes)
{
    EXPECT_EQ(utf8_to_wide("K610-\xC3\x84\xE2\x82\xAC\xF0\x9F\x94\x8A"), L"K610-Ä€\U0001F50A");
    // Truncated, overlong and surrogate forms each become one U+FFFD per bad byte.
    EXPECT_EQ(utf8_to_wide("a\xC3"), L"a\uFFFD");
    EXPECT_EQ(utf8_to_wide("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_wide("\xED\xA0\x80z"), L"\uFFFD\uFFFD\uFFFDz");
}

TEST(Sysfs, ReleaseNumberIsHexadecimal)
{
    EXPECT_EQ(parse_release("0106\n"), 0x0106);
    EXPECT_EQ(parse_release("ffff"), 0xFFFF);
    EXPECT_FALSE(parse_release("10000"));
    EXPECT_FALSE(parse_release("\n"));
}

}  // namespace
}  // namespace tessaran::orvohid
