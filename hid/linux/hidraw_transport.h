// Devices of the Linux hidraw driver: listed from sysfs, opened from the device folder.
// Both roots are parameters so that tests can point them at a fake tree.
#pragma once

#include <string>

#include "hid/core/transport.h"

namespace tessaran::orvohid {

class HidrawTransport : public Transport {
public:
    HidrawTransport(std::string sys_root, std::string dev_root);

    std::optional<std::vector<DeviceEntry>> list_devices() const override;
    OpenResult open_device(const DeviceEntry& entry) const override;
    std::optional<DeviceAttributes> attributes(int fd) const override;
    std::optional<ReportLengths> report_lengths(const DeviceEntry& entry) const override;

protected:
    // The sysfs folder of the HID device behind an open hidraw descriptor; nullopt when the
    // descriptor is no hidraw node or its device was removed.
    virtual std::optional<std::string> device_dir_of(int fd) const;

    const std::string& sys_root() const { return sys_root_; }

private:
    std::string sys_root_;
    std::string dev_root_;
};

// Takes the advisory exclusive lock that stands in for the Windows "no sharing" open: two
// openers that both use this library cannot hold one device. Returns Opened, or Busy (the
// descriptor is then closed) when another open file holds the lock.
OpenStatus claim_exclusive(int fd);

}  // namespace tessaran::orvohid
