// Device arrival and removal notices from a watch on the device folder.
#pragma once

#include <string>

#include "hid/orvohid.h"

namespace tessaran::orvohid {

// Watches dev_root for hidraw nodes being created and deleted and calls `callback` on a
// thread of its own. nullptr when the callback is null or the watch cannot be set up.
HidNotification* start_watch(HidDeviceChangeCallback callback, void* user_data,
                             const std::string& dev_root);

// 0 after the thread has ended (*handle becomes null); -9 for a null handle or a call from
// the watch's own thread, which cannot wait for itself.
int stop_watch(HidNotification** handle);

}  // namespace tessaran::orvohid
