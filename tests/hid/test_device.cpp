// Finding, opening, closing and describing devices on a fake sysfs tree.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "hid/core/device.h"
#include "hid/testing/fake_instrument.h"

namespace tessaran::orvohid {
namespace {

using testing::FakeDevice;

FakeDevice device(const char* name, std::uint16_t product, const char* serial = "")
{
    FakeDevice d;
    d.name = name;
    d.product = product;
    d.serial = serial;
    return d;
}

class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() { init_device(d); }
    ~DeviceTest() override { close_device(d); }

    std::wstring serial_of(HidDevice& record)
    {
        wchar_t text[64];
        EXPECT_EQ(serial_number(record, transport, text, sizeof text), ORVOHID_OK);
        return text;
    }

    testing::FakeSysfs sysfs;
    testing::FakeTransport transport{sysfs};
    HidDevice d{};
};

TEST(Init, SetsTheDocumentedStateAndKeepsChosenTimeouts)
{
    HidDevice d;
    std::memset(&d, 0xAB, sizeof d);
    d.read_timeout_ms = 0;
    d.write_timeout_ms = 0;
    init_device(d);
    EXPECT_EQ(d.handle, 0);
    EXPECT_EQ(d.is_open, 0);
    EXPECT_EQ(d.read_timeout_ms, 1000u);
    EXPECT_EQ(d.write_timeout_ms, 500u);
    EXPECT_EQ(d.input_report_length, 0);
    EXPECT_EQ(d.output_report_length, 0);
    EXPECT_EQ(d.pending_bytes, 0);
    EXPECT_EQ(d.packets_remaining, 0);
    const HidOverlapped zero{};
    EXPECT_EQ(std::memcmp(&d.read_overlapped, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&d.write_overlapped, &zero, sizeof zero), 0);

    d.read_timeout_ms = 20;
    d.write_timeout_ms = 30;
    init_device(d);
    EXPECT_EQ(d.read_timeout_ms, 20u);
    EXPECT_EQ(d.write_timeout_ms, 30u);
}

TEST_F(DeviceTest, MatchesByIdsInHidrawNumberOrder)
{
    sysfs.add(device("hidraw10", 0x5678, "third"));
    sysfs.add(device("hidraw2", 0x5678, "second"));
    sysfs.add(device("hidraw1", 0x9999, "other product"));
    sysfs.add(device("hidraw0", 0x5678, "first"));
    EXPECT_EQ(count_devices(transport, 0x1234, 0x5678), 3);
    EXPECT_EQ(count_devices(transport, 0x1234, 0x9999), 1);
    EXPECT_EQ(count_devices(transport, 0x4321, 0x5678), 0);

    const wchar_t* expected[] = {L"first", L"second", L"third"};
    for (int i = 0; i < 3; ++i) {
        HidDevice r{};
        init_device(r);
        ASSERT_EQ(open_device(r, transport, 0x1234, 0x5678, i), ORVOHID_OK) << i;
        EXPECT_EQ(serial_of(r), expected[i]);
        EXPECT_EQ(close_device(r), ORVOHID_OK);
    }
    for (int index : {3, -1, 128})
        EXPECT_EQ(open_device(d, transport, 0x1234, 0x5678, index), ORVOHID_NO_DEVICE) << index;
}

TEST_F(DeviceTest, OpenTakesLengthsFromTheDescriptorAndCreatesWaitObjects)
{
    sysfs.add({});
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(d.is_open, 1);
    EXPECT_GT(d.handle, 0);
    EXPECT_EQ(d.input_report_length, 65);
    EXPECT_EQ(d.output_report_length, 65);
    EXPECT_GT(d.read_overlapped.event, 0);
    EXPECT_GT(d.write_overlapped.event, 0);
    EXPECT_NE(d.read_overlapped.event, d.write_overlapped.event);
    const int wait_fd = d.read_overlapped.event;

    EXPECT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_BUSY);  // already open
    EXPECT_EQ(close_device(d), ORVOHID_OK);
    EXPECT_EQ(d.is_open, 0);
    EXPECT_EQ(d.handle, -1);
    EXPECT_EQ(fcntl(wait_fd, F_GETFD), -1);  // the wait object was closed with it
    EXPECT_EQ(close_device(d), ORVOHID_NOT_OPEN);
}

TEST_F(DeviceTest, UnreadableDescriptorLeavesLengthsUnchanged)
{
    FakeDevice silent;
    silent.descriptor.clear();
    sysfs.add(silent);
    d.input_report_length = 33;
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(d.input_report_length, 33);
    EXPECT_EQ(d.output_report_length, 0);
}

TEST_F(DeviceTest, BusyDevicesCountButDoNotOpenDeniedOnesDoNeither)
{
    sysfs.add(device("hidraw0", 0x5678, "busy"));
    sysfs.add(device("hidraw1", 0x5678, "denied"));
    sysfs.add(device("hidraw2", 0x5678, "free"));
    transport.set_busy("hidraw0");
    transport.set_denied("hidraw1");
    EXPECT_EQ(count_devices(transport, 0x1234, 0x5678), 2);
    EXPECT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_BUSY);
    EXPECT_EQ(open_device(d, transport, 0x1234, 0x5678, 1), ORVOHID_NO_DEVICE);
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 2), ORVOHID_OK);
    EXPECT_EQ(serial_of(d), L"free");
}

TEST_F(DeviceTest, OnlyDeviceAtIndexOneIsNotFound)
{
    sysfs.add({});
    EXPECT_EQ(open_device(d, transport, 0x1234, 0x5678, 1), ORVOHID_NO_DEVICE);
    EXPECT_EQ(d.is_open, 0);
    EXPECT_EQ(d.handle, 0);
}

TEST_F(DeviceTest, CloseRefusesRecordsWithoutHandle)
{
    EXPECT_EQ(close_device(d), ORVOHID_NOT_OPEN);  // never opened
    d.is_open = 1;                                 // a record its owner scribbled on
    EXPECT_EQ(close_device(d), ORVOHID_OS_REFUSED);
    d.handle = -1;
    EXPECT_EQ(close_device(d), ORVOHID_OS_REFUSED);
    d.is_open = 0;
}

TEST_F(DeviceTest, SerialNumberAsWideCharacters)
{
    sysfs.add(device("hidraw0", 0x5678, "K610-\xC3\x84" "042"));
    wchar_t text[16];
    EXPECT_EQ(serial_number(d, transport, text, sizeof text), ORVOHID_OS_REFUSED);  // not open
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(serial_of(d), L"K610-Ä042");

    // Four wide characters hold three and the terminator; the rest does not fit.
    wchar_t small[5] = {L'x', L'x', L'x', L'x', L'#'};
    EXPECT_EQ(serial_number(d, transport, small, 4 * sizeof(wchar_t)), ORVOHID_OS_REFUSED);
    EXPECT_EQ(std::wstring(small), L"K61");
    EXPECT_EQ(small[4], L'#');
    EXPECT_EQ(serial_number(d, transport, small, sizeof(wchar_t) - 1), ORVOHID_OS_REFUSED);
}

TEST_F(DeviceTest, VersionFromTheUsbDeviceAbove)
{
    FakeDevice with = device("hidraw0", 0x5678);
    with.version = 0x0106;
    sysfs.add(with);
    sysfs.add(device("hidraw1", 0x5678));
    std::uint16_t version = 0;
    EXPECT_EQ(version_number(d, transport, &version), ORVOHID_OS_REFUSED);  // not open
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(version_number(d, transport, &version), ORVOHID_OK);
    EXPECT_EQ(version, 0x0106);

    HidDevice plain{};
    init_device(plain);
    ASSERT_EQ(open_device(plain, transport, 0x1234, 0x5678, 1), ORVOHID_OK);
    EXPECT_EQ(version_number(plain, transport, &version), ORVOHID_OS_REFUSED);
    close_device(plain);
}

TEST_F(DeviceTest, AffectedOnceTheDeviceIsGone)
{
    sysfs.add({});
    EXPECT_EQ(device_affected(d, transport), 1);  // nothing open
    ASSERT_EQ(open_device(d, transport, 0x1234, 0x5678, 0), ORVOHID_OK);
    EXPECT_EQ(device_affected(d, transport), 0);
    sysfs.unplug("hidraw0");
    EXPECT_EQ(device_affected(d, transport), 1);
    std::uint16_t version;
    EXPECT_EQ(version_number(d, transport, &version), ORVOHID_OS_REFUSED);
}

// The real hidraw transport against the fake tree: its dev/ nodes are plain files, so the
// advisory lock works on them while the hidraw attribute query does not.
TEST_F(DeviceTest, RealTransportCountsANodeLockedByAnotherHolderAsBusy)
{
    sysfs.add({});
    const HidrawTransport real(sysfs.root(), sysfs.dev_root());
    const int holder = ::open((sysfs.dev_root() + "/hidraw0").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(count_devices(real, 0x1234, 0x5678), 1);
    EXPECT_EQ(open_device(d, real, 0x1234, 0x5678, 0), ORVOHID_BUSY);
    ::close(holder);
    // Free again, but a plain file is no hidraw device: refused, not counted.
    EXPECT_EQ(count_devices(real, 0x1234, 0x5678), 0);
    EXPECT_EQ(open_device(d, real, 0x1234, 0x5678, 0), ORVOHID_NO_DEVICE);
}

TEST(DeviceList, MissingDriverMeansNoDevicesUnreadableListAFailure)
{
    testing::FakeSysfs sysfs;
    HidDevice d{};
    init_device(d);
    std::filesystem::remove(sysfs.root() + "/class/hidraw");
    const HidrawTransport real(sysfs.root(), sysfs.dev_root());
    EXPECT_EQ(open_device(d, real, 1, 2, 0), ORVOHID_NO_DEVICE);
    std::ofstream(sysfs.root() + "/class/hidraw") << "not a folder";
    EXPECT_EQ(open_device(d, real, 1, 2, 0), ORVOHID_OTHER_FAILURE);
    EXPECT_EQ(count_devices(real, 1, 2), 0);
}

}  // namespace
}  // namespace tessaran::orvohid
