// Finding, opening and describing devices: the bodies of the exports other than the message
// functions, over an injectable Transport so that tests run them against a fake sysfs tree
// and a socketpair instead of real hidraw nodes.
#pragma once

#include <cstdint>

#include "hid/core/transport.h"
#include "hid/orvohid.h"

namespace tessaran::orvohid {

// The hidraw devices of this machine (/sys, /dev).
const Transport& system_transport();

void init_device(HidDevice& device);

// The index-th device (0-based, below 128) with this vendor and product id.
// Returns 0 with `entry` set, -1 when there is no such device, -100 when the list fails.
int find_device(const Transport& t, std::uint16_t vendor, std::uint16_t product, int index,
                DeviceEntry& entry);

int count_devices(const Transport& t, std::uint16_t vendor, std::uint16_t product);
int open_device(HidDevice& device, const Transport& t, std::uint16_t vendor,
                std::uint16_t product, int index);
int close_device(HidDevice& device);
int serial_number(const HidDevice& device, const Transport& t, wchar_t* buffer,
                  std::uint32_t buffer_bytes);
int version_number(const HidDevice& device, const Transport& t, std::uint16_t* version);
int device_affected(const HidDevice& device, const Transport& t);

}  // namespace tessaran::orvohid
