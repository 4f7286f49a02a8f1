// Arrival and removal notices from the watch on the device folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "hid/linux/notify.h"
#include "hid/testing/fake_instrument.h"

namespace tessaran::orvohid {
namespace {

struct Notice {
    std::uint32_t event;
    std::string path;
    bool operator==(const Notice&) const = default;
};

// What the callback saw, shared with the test thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notice> notices;
    std::atomic<HidNotification*> self{nullptr};  // set: the callback tries to unregister it
    int unregister_result = 1;

    static void callback(std::uint32_t event, const char* path, void* user)
    {
        auto* inbox = static_cast<Inbox*>(user);
        int r = 1;
        if (HidNotification* own = inbox->self.load(); own != nullptr)
            r = stop_watch(&own);
        const std::lock_guard lock(inbox->mutex);
        inbox->unregister_result = r;
        inbox->notices.push_back({event, path});
        inbox->changed.notify_all();
    }

    std::vector<Notice> wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return notices.size() >= count; });
        return notices;
    }
};

TEST(Notify, ReportsHidrawNodesComingAndGoing)
{
    testing::FakeSysfs tree;
    const std::string dev = tree.dev_root();
    Inbox inbox;
    HidNotification* handle = start_watch(&Inbox::callback, &inbox, dev);
    ASSERT_NE(handle, nullptr);

    std::ofstream(dev + "/ttyUSB0") << "";  // not a HID node: no notice
    std::ofstream(dev + "/hidraw7") << "";
    std::filesystem::remove(dev + "/ttyUSB0");
    std::filesystem::remove(dev + "/hidraw7");
    const std::vector<Notice> expected = {{ORVOHID_DEVICE_ARRIVAL, dev + "/hidraw7"},
                                          {ORVOHID_DEVICE_REMOVE_COMPLETE, dev + "/hidraw7"}};
    EXPECT_EQ(inbox.wait_for(2), expected);

    EXPECT_EQ(stop_watch(&handle), ORVOHID_OK);
    EXPECT_EQ(handle, nullptr);
    // After the stop nothing more arrives. A second watch on the same folder that reports the
    // next node shows that the node was there to be reported.
    Inbox witness;
    HidNotification* other = start_watch(&Inbox::callback, &witness, dev);
    ASSERT_NE(other, nullptr);
    std::ofstream(dev + "/hidraw8") << "";
    EXPECT_EQ(witness.wait_for(1), (std::vector<Notice>{{ORVOHID_DEVICE_ARRIVAL, dev + "/hidraw8"}}));
    EXPECT_EQ(stop_watch(&other), ORVOHID_OK);
    const std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.notices, expected);
}

TEST(Notify, RefusesWhatItCannotServe)
{
    Inbox inbox;
    EXPECT_EQ(start_watch(nullptr, &inbox, "/tmp"), nullptr);
    EXPECT_EQ(start_watch(&Inbox::callback, &inbox, "/no/such/folder"), nullptr);
    HidNotification* none = nullptr;
    EXPECT_EQ(stop_watch(&none), ORVOHID_OS_REFUSED);
    EXPECT_EQ(stop_watch(nullptr), ORVOHID_OS_REFUSED);
}

TEST(Notify, UnregisterFromInsideTheCallbackIsRefusedNotDeadlocked)
{
    testing::FakeSysfs tree;
    Inbox inbox;
    HidNotification* handle = start_watch(&Inbox::callback, &inbox, tree.dev_root());
    ASSERT_NE(handle, nullptr);
    inbox.self = handle;
    std::ofstream(tree.dev_root() + "/hidraw0") << "";
    ASSERT_EQ(inbox.wait_for(1).size(), 1u);
    EXPECT_EQ(inbox.unregister_result, ORVOHID_OS_REFUSED);
    EXPECT_EQ(stop_watch(&handle), ORVOHID_OK);
}

}  // namespace
}  // namespace tessaran::orvohid
