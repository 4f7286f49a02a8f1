// The test transport: a fake sysfs tree in a temporary folder, and device nodes replaced by
// SOCK_SEQPACKET socketpairs whose far end is a small fake instrument. The library's own
// enumeration, descriptor parsing, epoll waits and reads/writes run unchanged against it;
// only "open the node" and "which sysfs folder belongs to this descriptor" are swapped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hid/linux/hidraw_transport.h"

namespace tessaran::orvohid::testing {

using Bytes = std::vector<std::uint8_t>;

// A vendor-defined device with report id 0x54 and 64 data bytes each way (report lengths 65),
// as the instrument describes itself.
Bytes instrument_descriptor();

struct FakeDevice {
    std::string name = "hidraw0";
    std::uint16_t vendor = 0x1234;
    std::uint16_t product = 0x5678;
    std::string serial;                    // UTF-8, as in HID_UNIQ
    std::optional<std::uint16_t> version;  // bcdDevice of the USB device above it
    Bytes descriptor = instrument_descriptor();
};

// Laid out like the kernel's: class/hidraw/<name> links into devices/.../<hid>/hidraw/<name>,
// whose "device" link leads to the HID device folder with uevent and report_descriptor; the
// USB device two levels up holds bcdDevice. dev/<name> is a plain file.
class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::string& root() const { return root_; }
    std::string dev_root() const { return root_ + "/dev"; }
    void add(const FakeDevice& device);
    void unplug(const std::string& name);  // removes the device's folders and links

private:
    std::string root_;
    std::map<std::string, std::string> usb_dirs_;  // name -> USB device folder
};

class FakeTransport : public HidrawTransport {
public:
    explicit FakeTransport(const FakeSysfs& sysfs);
    ~FakeTransport() override;

    OpenResult open_device(const DeviceEntry& entry) const override;

    void set_busy(const std::string& name) { busy_.insert(name); }
    void set_denied(const std::string& name) { denied_.insert(name); }

    // The instrument end of the most recent open (ownership passes to the caller), -1 if none.
    int take_instrument() const;

protected:
    std::optional<std::string> device_dir_of(int fd) const override;

private:
    std::set<std::string> busy_;
    std::set<std::string> denied_;
    mutable std::mutex mutex_;
    mutable std::map<int, std::string> dirs_;  // host descriptor -> sysfs device folder
    mutable std::vector<int> instrument_ends_;
};

// The far end of one socketpair. A thread collects every report the host writes; the test
// sends reports to the host directly. A stalled instrument reads nothing, so the host's
// writes back up.
class FakeInstrument {
public:
    explicit FakeInstrument(int fd, bool stalled = false);
    ~FakeInstrument();
    FakeInstrument(const FakeInstrument&) = delete;
    FakeInstrument& operator=(const FakeInstrument&) = delete;

    void send(const Bytes& report);
    // Splits a message the way the instrument does: packets of 60, reports of report_length.
    void send_message(const Bytes& message, std::size_t report_length = 65);
    void hang_up();  // the host then sees the end of the device

    // The reports received so far, after waiting until there are at least `count` of them.
    std::vector<Bytes> received(std::size_t count = 0,
                                std::chrono::milliseconds patience = std::chrono::seconds(10));

private:
    void collect();

    int fd_;
    int stop_fd_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Bytes> reports_;
    std::thread thread_;
};

// One report of the protocol: header, payload, zero padding to report_length.
Bytes make_report(std::uint8_t sequence, std::uint8_t total, const Bytes& payload,
                  std::size_t report_length = 65);

}  // namespace tessaran::orvohid::testing
