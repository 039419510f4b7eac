#include "platform/CloseEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace dln7w {

CloseEvent::CloseEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

CloseEvent::~CloseEvent() {
    close(fd_);
}

void CloseEvent::Signal() {
    // The counter is never read back, so it stays readable: a manual-reset event.
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}

bool CloseEvent::IsSignalled() const {
    return Wait(0);
}

bool CloseEvent::Wait(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    int r = 0;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r != 0;  // a failed poll counts as signalled, as a failed wait would
}

}  // namespace dln7w
