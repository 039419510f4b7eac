#include "platform/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Handles_linux.h"

namespace dln7w {

namespace {

// poll that retries when a signal interrupts it.
int PollRetrying(pollfd* fds, nfds_t count, int timeoutMs) {
    int r = 0;
    do {
        r = poll(fds, count, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

WakeEvent::WakeEvent() : impl_(std::make_unique<Impl>()) {
    impl_->fd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl_->fd.Valid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::~WakeEvent() = default;

void WakeEvent::Signal() {
    // Fails only when the counter is near overflow, and then the event is signalled anyway.
    const uint64_t one = 1;
    impl_->pending.fetch_add(one, std::memory_order_release);
    if (write(impl_->fd.Get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        impl_->pending.fetch_sub(one, std::memory_order_relaxed);
}

bool WakeEvent::IsSignalled() const {
    // Every signal is counted before it is written and uncounted only once read back.
    return impl_->pending.load(std::memory_order_acquire) != 0;
}

bool WakeEvent::Wait(int timeoutMs) const {
    if (timeoutMs == 0)
        return IsSignalled();
    pollfd p{impl_->fd.Get(), POLLIN, 0};
    return PollRetrying(&p, 1, timeoutMs) != 0;  // a failed wait counts as signalled
}

bool WakeEvent::Consume() {
    uint64_t count = 0;  // non-blocking: fails with EAGAIN when nothing was signalled
    if (read(impl_->fd.Get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count))
        return false;
    impl_->pending.fetch_sub(count, std::memory_order_relaxed);
    return true;
}

WakeWait WaitForEither(const WakeEvent& first, const WakeEvent& second, int timeoutMs) {
    pollfd fds[2] = {{PollFdOf(first), POLLIN, 0}, {PollFdOf(second), POLLIN, 0}};
    const int r = PollRetrying(fds, 2, timeoutMs);
    if (r < 0)
        return WakeWait::Failed;
    if (r == 0)
        return WakeWait::TimedOut;
    if (fds[0].revents != 0)
        return WakeWait::First;
    return fds[1].revents == POLLIN ? WakeWait::Second : WakeWait::Failed;
}

}  // namespace dln7w
