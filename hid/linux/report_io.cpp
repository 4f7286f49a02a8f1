// Single reports over a non-blocking hidraw descriptor. The Windows design waited on an event
// per direction with overlapped I/O; here each direction has an epoll instance that watches the
// descriptor for its own readiness, so a read and a write on one record never share state.
#include "hid/core/report_io.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace tessaran::orvohid {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t wait_forever = 0xFFFFFFFFu;  // Windows INFINITE
constexpr int drain_limit = 1024;  // the kernel queues 64 reports; a streaming device must not
                                   // keep a flush going for ever

enum class Wait { Ready, Timeout, Failed };

class Deadline {
public:
    explicit Deadline(std::uint32_t timeout_ms)
        : forever_(timeout_ms == wait_forever),
          end_(Clock::now() + std::chrono::milliseconds(forever_ ? 0 : timeout_ms)) {}

    // Milliseconds left for epoll_wait: -1 waits without limit.
    int remaining_ms() const
    {
        if (forever_)
            return -1;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
    }

private:
    bool forever_;
    Clock::time_point end_;
};

Wait wait_ready(int wait_fd, const Deadline& deadline)
{
    for (;;) {
        epoll_event ev{};
        const int ms = deadline.remaining_ms();
        const int n = epoll_wait(wait_fd, &ev, 1, ms);
        if (n > 0)
            return Wait::Ready;  // errors and hang-ups show in the next read or write
        if (n == 0)
            return Wait::Timeout;
        if (errno != EINTR)
            return Wait::Failed;
    }
}

IoResult finish(HidOverlapped& ov, IoStatus status, std::size_t bytes, int error)
{
    ov.internal = static_cast<std::uint32_t>(error);
    ov.internal_high = static_cast<std::uint32_t>(bytes);
    return {status, bytes};
}

template <typename Transfer>
IoResult transfer_report(int fd, HidOverlapped& ov, std::uint32_t timeout_ms, Transfer transfer)
{
    const Deadline deadline(timeout_ms);
    for (;;) {
        const ssize_t n = transfer(fd);
        if (n >= 0)
            return finish(ov, IoStatus::Done, static_cast<std::size_t>(n), 0);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return finish(ov, IoStatus::Failed, 0, errno);
        switch (wait_ready(ov.event, deadline)) {
        case Wait::Ready: break;
        case Wait::Timeout: return finish(ov, IoStatus::Timeout, 0, ETIMEDOUT);
        case Wait::Failed: return finish(ov, IoStatus::Failed, 0, errno);
        }
    }
}

int create_watch(int fd, std::uint32_t events)
{
    const int wait_fd = epoll_create1(EPOLL_CLOEXEC);
    if (wait_fd < 0)
        return -1;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    if (epoll_ctl(wait_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(wait_fd);
        return -1;
    }
    return wait_fd;
}

}  // namespace

IoResult read_report(int fd, HidOverlapped& ov, std::uint8_t* report, std::size_t length,
                     std::uint32_t timeout_ms)
{
    IoResult r = transfer_report(fd, ov, timeout_ms,
                                 [&](int f) { return ::read(f, report, length); });
    // A read of 0 bytes is the end of the device (a closed peer); hidraw reports are never empty.
    if (r.status == IoStatus::Done && r.bytes == 0)
        r.status = IoStatus::Failed;
    return r;
}

IoResult write_report(int fd, HidOverlapped& ov, const std::uint8_t* report, std::size_t length,
                      std::uint32_t timeout_ms)
{
    return transfer_report(fd, ov, timeout_ms,
                           [&](int f) { return ::write(f, report, length); });
}

bool create_wait_objects(HidDevice& device)
{
    const int read_wait = create_watch(device.handle, EPOLLIN);
    const int write_wait = read_wait < 0 ? -1 : create_watch(device.handle, EPOLLOUT);
    if (write_wait < 0) {
        if (read_wait >= 0)
            ::close(read_wait);
        return false;
    }
    device.read_overlapped = HidOverlapped{0, 0, 0, 0, read_wait};
    device.write_overlapped = HidOverlapped{0, 0, 0, 0, write_wait};
    return true;
}

void close_wait_objects(HidDevice& device)
{
    for (HidOverlapped* ov : {&device.read_overlapped, &device.write_overlapped}) {
        if (ov->event > 0)
            ::close(ov->event);
        ov->event = -1;
    }
}

int drain_input(int fd, std::uint8_t* scratch, std::size_t length)
{
    for (int i = 0; i < drain_limit;) {
        const ssize_t n = ::read(fd, scratch, length);
        if (n > 0) {
            ++i;
            continue;
        }
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return ORVOHID_OK;
        if (errno == EINTR)
            continue;
        return errno == EBADF ? ORVOHID_OS_REFUSED : ORVOHID_OTHER_FAILURE;
    }
    return ORVOHID_OK;
}

}  // namespace tessaran::orvohid
