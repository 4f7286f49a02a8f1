#include "hid/core/device.h"

#include <unistd.h>

#include <algorithm>

#include "hid/core/message.h"
#include "hid/core/report_io.h"

namespace tessaran::orvohid {
namespace {

constexpr int index_limit = 128;
constexpr std::uint32_t default_read_timeout_ms = 1000;
constexpr std::uint32_t default_write_timeout_ms = 500;

bool matches(const DeviceEntry& e, std::uint16_t vendor, std::uint16_t product)
{
    return e.vendor == vendor && e.product == product;
}

// Opens a listed device and accepts it only when the device behind the descriptor is still
// the one that was listed: a node can change owner between listing and opening.
OpenResult open_checked(const Transport& t, const DeviceEntry& e)
{
    OpenResult r = t.open_device(e);
    if (r.status != OpenStatus::Opened)
        return r;
    const auto a = t.attributes(r.fd);
    if (!a || a->vendor != e.vendor || a->product != e.product) {
        ::close(r.fd);
        return {OpenStatus::Failed, -1};
    }
    return r;
}

}  // namespace

void init_device(HidDevice& d)
{
    d.handle = 0;
    d.is_open = 0;
    d.pending_bytes = 0;
    d.packets_remaining = 0;
    if (d.read_timeout_ms == 0)
        d.read_timeout_ms = default_read_timeout_ms;
    if (d.write_timeout_ms == 0)
        d.write_timeout_ms = default_write_timeout_ms;
    d.input_report_length = 0;
    d.output_report_length = 0;
    d.read_overlapped = HidOverlapped{};
    d.write_overlapped = HidOverlapped{};
}

int find_device(const Transport& t, std::uint16_t vendor, std::uint16_t product, int index,
                DeviceEntry& entry)
{
    if (index < 0 || index >= index_limit)
        return ORVOHID_NO_DEVICE;
    const auto list = t.list_devices();
    if (!list)
        return ORVOHID_OTHER_FAILURE;
    int match = 0;
    for (const DeviceEntry& e : *list) {
        if (!matches(e, vendor, product))
            continue;
        if (match++ == index) {
            entry = e;
            return ORVOHID_OK;
        }
    }
    return ORVOHID_NO_DEVICE;
}

int count_devices(const Transport& t, std::uint16_t vendor, std::uint16_t product)
{
    const auto list = t.list_devices();
    if (!list)
        return 0;
    int count = 0;
    for (const DeviceEntry& e : *list) {
        if (!matches(e, vendor, product))
            continue;
        const OpenResult r = open_checked(t, e);
        if (r.status == OpenStatus::Opened)
            ::close(r.fd);
        if (r.status != OpenStatus::Failed)
            ++count;
    }
    return count;
}

int open_device(HidDevice& d, const Transport& t, std::uint16_t vendor, std::uint16_t product,
                int index)
{
    if (d.is_open != 0)
        return ORVOHID_BUSY;
    DeviceEntry entry;
    if (const int found = find_device(t, vendor, product, index, entry); found != ORVOHID_OK)
        return found;
    const OpenResult r = open_checked(t, entry);
    if (r.status == OpenStatus::Busy)
        return ORVOHID_BUSY;
    if (r.status == OpenStatus::Failed)
        return ORVOHID_NO_DEVICE;  // e.g. access denied: the caller moves on, no retry here
    const std::int32_t before = d.handle;
    d.handle = r.fd;
    if (!create_wait_objects(d)) {
        ::close(r.fd);
        d.handle = before;
        return ORVOHID_OS_REFUSED;
    }
    d.is_open = 1;
    flush_input(d);
    if (const auto lengths = t.report_lengths(entry)) {
        if (lengths->input != 0)
            d.input_report_length = lengths->input;
        if (lengths->output != 0)
            d.output_report_length = lengths->output;
    }
    return ORVOHID_OK;
}

int close_device(HidDevice& d)
{
    if (d.is_open == 0)
        return ORVOHID_NOT_OPEN;
    if (d.handle == -1 || d.handle == 0)
        return ORVOHID_OS_REFUSED;
    close_wait_objects(d);
    ::close(d.handle);
    d.is_open = 0;
    d.handle = -1;
    return ORVOHID_OK;
}

int serial_number(const HidDevice& d, const Transport& t, wchar_t* buffer,
                  std::uint32_t buffer_bytes)
{
    const std::size_t capacity = buffer_bytes / sizeof(wchar_t);
    if (buffer == nullptr || capacity == 0)
        return ORVOHID_OS_REFUSED;
    buffer[0] = L'\0';
    const auto a = d.is_open != 0 ? t.attributes(d.handle) : std::nullopt;
    if (!a)
        return ORVOHID_OS_REFUSED;
    const std::size_t n = std::min(a->serial.size(), capacity - 1);
    std::copy_n(a->serial.begin(), n, buffer);
    buffer[n] = L'\0';
    return n == a->serial.size() ? ORVOHID_OK : ORVOHID_OS_REFUSED;
}

int version_number(const HidDevice& d, const Transport& t, std::uint16_t* version)
{
    const auto a = d.is_open != 0 ? t.attributes(d.handle) : std::nullopt;
    if (version == nullptr || !a || !a->version)
        return ORVOHID_OS_REFUSED;
    *version = *a->version;
    return ORVOHID_OK;
}

int device_affected(const HidDevice& d, const Transport& t)
{
    if (d.is_open == 0)
        return 1;
    return t.attributes(d.handle) ? 0 : 1;
}

}  // namespace tessaran::orvohid
