#include "hid/linux/notify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

// The opaque handle of the public header; global because the C type is.
struct HidNotification {
    HidDeviceChangeCallback callback = nullptr;
    void* user_data = nullptr;
    std::string dev_root;
    int inotify_fd = -1;
    int stop_fd = -1;  // eventfd: written once to end the thread
    std::thread thread;
};

namespace tessaran::orvohid {
namespace {

void close_fds(HidNotification& n)
{
    if (n.inotify_fd >= 0)
        ::close(n.inotify_fd);
    if (n.stop_fd >= 0)
        ::close(n.stop_fd);
    n.inotify_fd = n.stop_fd = -1;
}

void dispatch(const HidNotification& n, std::uint32_t mask, const char* name)
{
    if (std::strncmp(name, "hidraw", 6) != 0)
        return;
    const std::uint32_t kind = (mask & IN_CREATE) != 0   ? ORVOHID_DEVICE_ARRIVAL
                               : (mask & IN_DELETE) != 0 ? ORVOHID_DEVICE_REMOVE_COMPLETE
                                                         : 0;
    if (kind == 0)
        return;
    const std::string path = n.dev_root + "/" + name;
    n.callback(kind, path.c_str(), n.user_data);
}

// Returns false when the watch broke and the thread should end.
bool deliver_events(const HidNotification& n)
{
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(n.inotify_fd, buffer, sizeof buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event ev;
        std::memcpy(&ev, buffer + pos, sizeof ev);
        // The name follows the fixed part; it is zero-padded to ev.len bytes.
        const char* name = buffer + pos + sizeof ev;
        pos += static_cast<ssize_t>(sizeof ev + ev.len);
        if (pos > got)
            break;
        if (ev.len > 0)
            dispatch(n, ev.mask, name);
    }
    return true;
}

void watch_loop(HidNotification* n)
{
    pollfd fds[2] = {{n->inotify_fd, POLLIN, 0}, {n->stop_fd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0 && !deliver_events(*n))
            return;
    }
}

}  // namespace

HidNotification* start_watch(HidDeviceChangeCallback callback, void* user_data,
                             const std::string& dev_root)
{
    if (callback == nullptr)
        return nullptr;
    auto* n = new (std::nothrow) HidNotification;
    if (n == nullptr)
        return nullptr;
    n->callback = callback;
    n->user_data = user_data;
    n->dev_root = dev_root;
    n->inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    n->stop_fd = eventfd(0, EFD_CLOEXEC);
    if (n->inotify_fd < 0 || n->stop_fd < 0 ||
        inotify_add_watch(n->inotify_fd, dev_root.c_str(), IN_CREATE | IN_DELETE) < 0) {
        close_fds(*n);
        delete n;
        return nullptr;
    }
    try {
        n->thread = std::thread(watch_loop, n);
    } catch (...) {
        close_fds(*n);
        delete n;
        return nullptr;
    }
    return n;
}

int stop_watch(HidNotification** handle)
{
    if (handle == nullptr || *handle == nullptr)
        return ORVOHID_OS_REFUSED;
    HidNotification* n = *handle;
    if (n->thread.get_id() == std::this_thread::get_id())
        return ORVOHID_OS_REFUSED;
    const std::uint64_t one = 1;
    while (::write(n->stop_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    n->thread.join();
    close_fds(*n);
    delete n;
    *handle = nullptr;
    return ORVOHID_OK;
}

}  // namespace tessaran::orvohid
