// Reading what the kernel tells about a hidraw device in sysfs. The parsers are pure so that
// tests feed them captured text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::orvohid {

// From the HID device's uevent: HID_ID=<bus>:<vendor>:<product> (hexadecimal), HID_UNIQ.
struct UeventIds {
    std::uint16_t bus = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;  // UTF-8 as the kernel keeps it; empty when the device has none
};

// nullopt when HID_ID is missing or malformed.
std::optional<UeventIds> parse_uevent(std::string_view text);

// Invalid sequences become U+FFFD, so a broken serial stays visible rather than vanishing.
std::wstring utf8_to_wide(std::string_view text);

// A bcdDevice file: four hexadecimal digits, e.g. "0106\n".
std::optional<std::uint16_t> parse_release(std::string_view text);

// Whole file, at most max_bytes; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes);

// The release number of the USB device above a HID device folder: the first bcdDevice found
// walking up from device_dir, not above sys_root. nullopt for devices without one.
std::optional<std::uint16_t> release_number(const std::string& device_dir,
                                            const std::string& sys_root);

}  // namespace tessaran::orvohid
