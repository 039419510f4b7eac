#include "platform/TimerWait.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <system_error>

#include "platform/Handles_win.h"
#include "platform/Support_win.h"
#include "platform/WakeEvent.h"

namespace dln7w {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which the compiler's headers do not have yet.
constexpr DWORD HighResolutionTimer = 0x00000002;

// A timer that wakes within a fraction of a millisecond where the system has one (Windows 10
// 1803 and later); otherwise a plain one, with the system's tick raised to 1 ms for as long
// as the service runs.
UniqueHandle CreateTimer(bool& raisedTick) {
    raisedTick = false;
    UniqueHandle timer(
        CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS));
    if (timer.Valid())
        return timer;
    timer.Reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    if (timer.Valid())
        raisedTick = timeBeginPeriod(1) == TIMERR_NOERROR;
    return timer;
}

}  // namespace

// steady_clock is the performance counter; the waitable timer is armed relative to it.
struct TimerWait::System {
    bool raisedTick = false;
    UniqueHandle timer{CreateTimer(raisedTick)};
    WakeEvent wake;

    ~System() {
        if (raisedTick)
            timeEndPeriod(1);
    }

    // Arms the timer for the deadline (none: cancelled); false when it refused, so that the
    // wait counts the time itself.
    bool Arm(std::optional<Clock::time_point> deadline) {
        if (!deadline) {
            CancelWaitableTimer(timer.Get());
            // A cancel leaves a fire that came before it signalled (a setting clears it, a
            // cancel does not): taken here, it cannot end the next wait.
            WaitForSingleObject(timer.Get(), 0);
            return true;
        }
        // Relative due time in 100 ns units (negative means relative); at least one unit.
        const auto ticks =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count() /
            100;
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<long long>(ticks, 1);
        return SetWaitableTimer(timer.Get(), &due, 0, nullptr, nullptr, FALSE) != 0;
    }
};

TimerWait::TimerWait() : system_(std::make_unique<System>()) {
    if (!system_->timer.Valid())
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateWaitableTimerEx");
}

TimerWait::~TimerWait() = default;

void TimerWait::Until(std::optional<Clock::time_point> deadline) {
    DWORD timeoutMs = INFINITE;
    if (!system_->Arm(deadline)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeoutMs = left.count() < 0 ? 0 : static_cast<DWORD>(left.count());
    }
    const HANDLE handles[2] = {system_->timer.Get(), WaitHandleOf(system_->wake)};
    // The timer resets itself when a wait returns for it; the wake event is consumed here. A
    // wait the system refuses rests instead of returning at once, so the caller's loop does
    // not spin.
    if (WaitForAnyOrRest(handles, 2, timeoutMs) == WAIT_OBJECT_0 + 1)
        system_->wake.Consume();
}

void TimerWait::Wake() {
    system_->wake.Signal();
}

}  // namespace dln7w
