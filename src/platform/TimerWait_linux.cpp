#include "platform/TimerWait.h"

#include <poll.h>
#include <sys/prctl.h>

#include <cstdint>
#include <ctime>
#include <system_error>

#include "platform/Handles_linux.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

constexpr long NanosecondsPerSecond = 1'000'000'000;
// The kernel lets a sleep end late by a thousandth of its length, or by the thread's slack if
// that is more (50 µs unless set). The timer thread's slack is set to the least, and longer
// waits end early by a five-hundredth and wait again for the rest: no tick comes more than a
// few microseconds late.
constexpr int64_t LongestExactWaitNs = 4'000'000;

}  // namespace

// One ppoll on the wake event with the time left as its time-out: a tick costs one system
// call. The deadline stays absolute on the caller's side, so waits never add up to drift.
struct TimerWait::System {
    WakeEvent wake;
    bool slackSet = false;
};

TimerWait::TimerWait() : system_(std::make_unique<System>()) {}

TimerWait::~TimerWait() = default;

void TimerWait::Until(std::optional<Clock::time_point> deadline) {
    if (!system_->slackSet) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        system_->slackSet = true;
    }
    timespec left{};
    const timespec* timeout = nullptr;
    if (deadline) {
        auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count();
        if (ns <= 0)
            return;
        if (ns > LongestExactWaitNs)
            ns -= ns / 500;
        left.tv_sec = static_cast<time_t>(ns / NanosecondsPerSecond);
        left.tv_nsec = static_cast<long>(ns % NanosecondsPerSecond);
        timeout = &left;
    }
    pollfd fd{PollFdOf(system_->wake), POLLIN, 0};
    if (ppoll(&fd, 1, timeout, nullptr) > 0)
        system_->wake.Consume();  // else time-out or EINTR: the caller looks again
}

void TimerWait::Wake() {
    system_->wake.Signal();
}

}  // namespace dln7w
