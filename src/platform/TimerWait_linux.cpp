#include "platform/TimerWait.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/Handles_linux.h"
#include "platform/UniqueFd.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

constexpr long NanosecondsPerSecond = 1'000'000'000;

}  // namespace

// steady_clock is CLOCK_MONOTONIC on Linux, the clock the timer descriptor is armed on.
struct TimerWait::System {
    UniqueFd timer{timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)};
    WakeEvent wake;

    // Arms the timer descriptor for the deadline (none: disarmed); false when it refused, so
    // that the wait counts the time itself.
    bool Arm(std::optional<Clock::time_point> deadline) {
        itimerspec spec{};  // all zero disarms
        if (deadline) {
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch())
                    .count();
            spec.it_value.tv_sec = static_cast<time_t>(ns / NanosecondsPerSecond);
            spec.it_value.tv_nsec = static_cast<long>(ns % NanosecondsPerSecond);
            if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
                spec.it_value.tv_nsec = 1;  // zero would disarm
        }
        return timerfd_settime(timer.Get(), TFD_TIMER_ABSTIME, &spec, nullptr) == 0 ||
               !deadline;  // a timer left armed only wakes the loop once more
    }
};

TimerWait::TimerWait() : system_(std::make_unique<System>()) {
    if (!system_->timer.Valid())
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
}

TimerWait::~TimerWait() = default;

void TimerWait::Until(std::optional<Clock::time_point> deadline) {
    int timeoutMs = -1;
    if (!system_->Arm(deadline)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeoutMs = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    pollfd fds[2] = {{system_->timer.Get(), POLLIN, 0}, {PollFdOf(system_->wake), POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0)
        return;  // time-out or EINTR: the caller looks again
    if (fds[0].revents != 0) {
        uint64_t expirations = 0;  // non-blocking; reading disarms the readiness
        [[maybe_unused]] const ssize_t n =
            read(system_->timer.Get(), &expirations, sizeof expirations);
    }
    if (fds[1].revents != 0)
        system_->wake.Consume();
}

void TimerWait::Wake() {
    system_->wake.Signal();
}

}  // namespace dln7w
