#include "hid/testing/fake_instrument.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tessaran::orvohid::testing {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

Bytes instrument_descriptor()
{
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x54,        //   Report ID (0x54)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (1)
        0x81, 0x02,        //   Input (Data, Var, Abs)
        0x09, 0x01,        //   Usage (1)
        0x91, 0x02,        //   Output (Data, Var, Abs)
        0xC0,              // End Collection
    };
}

Bytes make_report(std::uint8_t sequence, std::uint8_t total, const Bytes& payload,
                  std::size_t report_length)
{
    Bytes r(std::max(report_length, payload.size() + 4), 0);
    r[0] = 0x54;
    r[1] = sequence;
    r[2] = total;
    r[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 4);
    return r;
}

FakeSysfs::FakeSysfs()
{
    std::string pattern = (fs::temp_directory_path() / "orvohid-sysfs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    root_ = pattern;
    fs::create_directories(root_ + "/class/hidraw");
    fs::create_directories(root_ + "/dev");
}

FakeSysfs::~FakeSysfs()
{
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void FakeSysfs::add(const FakeDevice& d)
{
    const std::string port = "1-" + std::to_string(usb_dirs_.size() + 1);
    const fs::path usb = fs::path(root_) / "devices/usb1" / port;
    const std::string hid_name = "0003:" + hex(d.vendor, 4) + ":" + hex(d.product, 4) + "." +
                                 hex(static_cast<unsigned>(usb_dirs_.size() + 1), 4);
    const fs::path hid = usb / (port + ":1.0") / hid_name;
    const fs::path node = hid / "hidraw" / d.name;
    fs::create_directories(node);
    if (d.version)
        write_file(usb / "bcdDevice", hex(*d.version, 4) + "\n");
    const std::string ids = "0000" + hex(d.vendor, 4) + ":0000" + hex(d.product, 4);
    write_file(hid / "uevent", "DRIVER=hid-generic\nHID_ID=0003:" + ids +
                                   "\nHID_NAME=Orvo Instrument\nHID_UNIQ=" + d.serial +
                                   "\nMODALIAS=hid:b0003g0001v" + ids + "\n");
    write_file(hid / "report_descriptor", std::string(d.descriptor.begin(), d.descriptor.end()));
    fs::create_directory_symlink("../..", node / "device");
    fs::create_directory_symlink(fs::relative(node, fs::path(root_) / "class/hidraw"),
                                 fs::path(root_) / "class/hidraw" / d.name);
    write_file(fs::path(dev_root()) / d.name, "");
    usb_dirs_[d.name] = usb.string();
}

void FakeSysfs::unplug(const std::string& name)
{
    std::error_code ec;
    fs::remove(fs::path(root_) / "class/hidraw" / name, ec);
    fs::remove(fs::path(dev_root()) / name, ec);
    if (const auto it = usb_dirs_.find(name); it != usb_dirs_.end())
        fs::remove_all(it->second, ec);
}

FakeTransport::FakeTransport(const FakeSysfs& sysfs)
    : HidrawTransport(sysfs.root(), sysfs.dev_root())
{
    // A write to an instrument that hung up must come back as an error, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
}

FakeTransport::~FakeTransport()
{
    for (int fd : instrument_ends_)
        ::close(fd);
}

OpenResult FakeTransport::open_device(const DeviceEntry& entry) const
{
    const std::string name = fs::path(entry.node).filename().string();
    if (denied_.count(name) != 0)
        return {OpenStatus::Failed, -1};
    if (busy_.count(name) != 0)
        return {OpenStatus::Busy, -1};
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return {OpenStatus::Failed, -1};
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);  // as hidraw is opened
    const std::lock_guard lock(mutex_);
    dirs_[sv[0]] = entry.device_dir;
    instrument_ends_.push_back(sv[1]);
    return {OpenStatus::Opened, sv[0]};
}

int FakeTransport::take_instrument() const
{
    const std::lock_guard lock(mutex_);
    if (instrument_ends_.empty())
        return -1;
    const int fd = instrument_ends_.back();
    instrument_ends_.pop_back();
    return fd;
}

std::optional<std::string> FakeTransport::device_dir_of(int fd) const
{
    const std::lock_guard lock(mutex_);
    const auto it = dirs_.find(fd);
    std::error_code ec;
    if (it == dirs_.end() || !fs::exists(it->second, ec))
        return std::nullopt;
    return it->second;
}

FakeInstrument::FakeInstrument(int fd, bool stalled)
    : fd_(fd), stop_fd_(eventfd(0, EFD_CLOEXEC))
{
    if (!stalled)
        thread_ = std::thread([this] { collect(); });
}

FakeInstrument::~FakeInstrument()
{
    const std::uint64_t one = 1;
    if (::write(stop_fd_, &one, sizeof one) < 0) {
        // the thread then ends with the descriptors below; nothing else to do
    }
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    ::close(stop_fd_);
}

void FakeInstrument::collect()
{
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    Bytes buffer(65536);
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            return;  // the host closed its end
        if (n > 0) {
            const std::lock_guard lock(mutex_);
            reports_.emplace_back(buffer.begin(), buffer.begin() + n);
            arrived_.notify_all();
        }
    }
}

void FakeInstrument::send(const Bytes& report)
{
    if (::send(fd_, report.data(), report.size(), MSG_NOSIGNAL) < 0)
        std::perror("fake instrument send");
}

void FakeInstrument::send_message(const Bytes& message, std::size_t report_length)
{
    const auto total = static_cast<std::uint8_t>((message.size() + 59) / 60);
    for (std::size_t pos = 0, seq = 1; pos < message.size(); pos += 60, ++seq) {
        const std::size_t n = std::min<std::size_t>(60, message.size() - pos);
        send(make_report(static_cast<std::uint8_t>(seq), total,
                         Bytes(message.begin() + pos, message.begin() + pos + n),
                         report_length));
    }
}

void FakeInstrument::hang_up()
{
    ::shutdown(fd_, SHUT_WR);
}

std::vector<Bytes> FakeInstrument::received(std::size_t count,
                                            std::chrono::milliseconds patience)
{
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, patience, [&] { return reports_.size() >= count; });
    return reports_;
}

}  // namespace tessaran::orvohid::testing
