#include "hid/linux/hidraw_transport.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "hid/core/device.h"
#include "hid/linux/sysfs.h"

namespace tessaran::orvohid {
namespace {

namespace fs = std::filesystem;

// The Windows search looked at no more than 128 HID interfaces.
constexpr std::size_t interface_limit = 128;
constexpr std::size_t uevent_max = 4096;
constexpr std::size_t descriptor_max = 65536;  // kernel limit is 4096; room for odd drivers

// "hidraw12" -> 12
std::optional<unsigned> hidraw_number(std::string_view name)
{
    if (!name.starts_with("hidraw") || name.size() == 6)
        return std::nullopt;
    unsigned n = 0;
    const auto* end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(name.data() + 6, end, n);
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return n;
}

// Handle 0 means "never opened" in the record, so a descriptor must not be 0 (it can be when
// the host closed its standard input).
int off_zero(int fd)
{
    if (fd != 0)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    return moved;
}

}  // namespace

const Transport& system_transport()
{
    static const HidrawTransport transport("/sys", "/dev");
    return transport;
}

HidrawTransport::HidrawTransport(std::string sys_root, std::string dev_root)
    : sys_root_(std::move(sys_root)), dev_root_(std::move(dev_root)) {}

std::optional<std::vector<DeviceEntry>> HidrawTransport::list_devices() const
{
    std::error_code ec;
    fs::directory_iterator it(sys_root_ + "/class/hidraw", ec);
    if (ec)  // no hidraw driver loaded means no devices, anything else is a failure
        return ec == std::errc::no_such_file_or_directory
                   ? std::optional<std::vector<DeviceEntry>>(std::in_place)
                   : std::nullopt;
    std::vector<std::pair<unsigned, DeviceEntry>> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto number = hidraw_number(name);
        if (!number)
            continue;
        DeviceEntry e;
        e.device_dir = it->path().string() + "/device";
        const auto uevent = read_file(e.device_dir + "/uevent", uevent_max);
        const auto ids = uevent ? parse_uevent(*uevent) : std::nullopt;
        if (!ids)
            continue;
        e.node = dev_root_ + "/" + name;
        e.vendor = ids->vendor;
        e.product = ids->product;
        found.emplace_back(*number, std::move(e));
    }
    if (ec)
        return std::nullopt;
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DeviceEntry> list;
    for (std::size_t i = 0; i < found.size() && i < interface_limit; ++i)
        list.push_back(std::move(found[i].second));
    return list;
}

OpenStatus claim_exclusive(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return OpenStatus::Busy;
        }
        break;  // a node without lock support is still usable, only not exclusive
    }
    return OpenStatus::Opened;
}

OpenResult HidrawTransport::open_device(const DeviceEntry& entry) const
{
    int fd = ::open(entry.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == EBUSY ? OpenStatus::Busy : OpenStatus::Failed, -1};
    fd = off_zero(fd);
    if (fd < 0)
        return {OpenStatus::Failed, -1};
    const OpenStatus status = claim_exclusive(fd);
    return {status, status == OpenStatus::Opened ? fd : -1};
}

std::optional<std::string> HidrawTransport::device_dir_of(int fd) const
{
    // The kernel answers ENODEV here once the device was unplugged, even while the node's
    // number may already belong to a newcomer.
    hidraw_devinfo info{};
    struct stat st{};
    if (ioctl(fd, HIDIOCGRAWINFO, &info) != 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return sys_root_ + "/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
           std::to_string(minor(st.st_rdev)) + "/device";
}

std::optional<DeviceAttributes> HidrawTransport::attributes(int fd) const
{
    const auto dir = device_dir_of(fd);
    const auto uevent = dir ? read_file(*dir + "/uevent", uevent_max) : std::nullopt;
    const auto ids = uevent ? parse_uevent(*uevent) : std::nullopt;
    if (!ids)
        return std::nullopt;
    DeviceAttributes a;
    a.vendor = ids->vendor;
    a.product = ids->product;
    a.serial = utf8_to_wide(ids->serial);
    a.version = release_number(*dir, sys_root_);
    return a;
}

std::optional<ReportLengths> HidrawTransport::report_lengths(const DeviceEntry& entry) const
{
    const auto bytes = read_file(entry.device_dir + "/report_descriptor", descriptor_max);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return orvohid::report_lengths(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                   bytes->size());
}

}  // namespace tessaran::orvohid
