// The twelve functions of the public header. Each one only forwards to the shared core with
// the machine's own transport, and keeps every exception on this side of the C boundary.
#include "hid/core/device.h"
#include "hid/core/message.h"
#include "hid/linux/notify.h"
#include "hid/orvohid.h"

using namespace tessaran::orvohid;

namespace {

template <typename Call>
int guarded(Call call) noexcept
{
    try {
        return call();
    } catch (...) {
        return ORVOHID_OTHER_FAILURE;
    }
}

}  // namespace

extern "C" {

ORVOHID_API void HID_Init(HidDevice* device)
{
    if (device != nullptr)
        init_device(*device);
}

ORVOHID_API int HID_GetNumOfDevices(uint16_t vendor_id, uint16_t product_id)
{
    const int n = guarded([&] { return count_devices(system_transport(), vendor_id, product_id); });
    return n < 0 ? 0 : n;
}

ORVOHID_API int HID_Open(HidDevice* device, uint16_t vendor_id, uint16_t product_id, int index)
{
    if (device == nullptr)
        return ORVOHID_NO_DEVICE;
    return guarded(
        [&] { return open_device(*device, system_transport(), vendor_id, product_id, index); });
}

ORVOHID_API int HID_Close(HidDevice* device)
{
    return device == nullptr ? ORVOHID_NOT_OPEN : close_device(*device);
}

ORVOHID_API int HID_WriteFile(HidDevice* device, const void* data, uint32_t length,
                              uint32_t* sent)
{
    if (device == nullptr)
        return ORVOHID_NOT_OPEN;
    return write_message(*device, static_cast<const uint8_t*>(data), length, sent);
}

ORVOHID_API int HID_ReadFile(HidDevice* device, void* buffer, uint32_t size, uint32_t* got)
{
    if (device == nullptr)
        return ORVOHID_NOT_OPEN;
    return read_message(*device, static_cast<uint8_t*>(buffer), size, got);
}

ORVOHID_API int HID_FlushBuffer(HidDevice* device)
{
    return device == nullptr ? ORVOHID_OS_REFUSED : flush_input(*device);
}

ORVOHID_API int HID_GetSerialNumber(HidDevice* device, wchar_t* buffer, uint32_t buffer_bytes)
{
    if (device == nullptr)
        return ORVOHID_OS_REFUSED;
    return guarded(
        [&] { return serial_number(*device, system_transport(), buffer, buffer_bytes); });
}

ORVOHID_API int HID_GetVersionNumber(HidDevice* device, uint16_t* version)
{
    if (device == nullptr)
        return ORVOHID_OS_REFUSED;
    return guarded([&] { return version_number(*device, system_transport(), version); });
}

ORVOHID_API int HID_RegisterForDeviceNotification(HidDeviceChangeCallback callback,
                                                  void* user_data,
                                                  HidNotifyHandle* notification)
{
    HidNotification* n = nullptr;
    try {
        n = start_watch(callback, user_data, "/dev");
    } catch (...) {
        n = nullptr;
    }
    if (notification != nullptr)
        *notification = n;
    else if (n != nullptr)  // nowhere to hand the handle: do not leave a thread behind
        stop_watch(&n);
    return ORVOHID_OK;
}

ORVOHID_API int HID_UnRegisterForDeviceNotification(HidNotifyHandle* notification)
{
    return stop_watch(notification);
}

ORVOHID_API int HID_IsDeviceAffected(HidDevice* device)
{
    if (device == nullptr)
        return 1;
    const int r = guarded([&] { return device_affected(*device, system_transport()); });
    return r == 0 ? 0 : 1;
}

}  // extern "C"
