// What the device functions need from the platform to find, open and describe devices. The
// message protocol does not go through here: it only needs the descriptor (report_io.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/core/descriptor.h"

namespace tessaran::orvohid {

struct DeviceEntry {
    std::string node;        // device node to open, e.g. "/dev/hidraw3"
    std::string device_dir;  // the platform's description of the device (a sysfs folder)
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

enum class OpenStatus { Opened, Busy, Failed };

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    int fd = -1;
};

struct DeviceAttributes {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::optional<std::uint16_t> version;
    std::wstring serial;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Every HID device present, in a stable order; nullopt when the list cannot be read.
    virtual std::optional<std::vector<DeviceEntry>> list_devices() const = 0;

    // Opens read-write, non-blocking and exclusively; Busy when another holder has it.
    virtual OpenResult open_device(const DeviceEntry& entry) const = 0;

    // Attributes of the device behind an open descriptor; nullopt once it is gone.
    virtual std::optional<DeviceAttributes> attributes(int fd) const = 0;

    // From the report descriptor; nullopt when it cannot be read.
    virtual std::optional<ReportLengths> report_lengths(const DeviceEntry& entry) const = 0;
};

}  // namespace tessaran::orvohid
