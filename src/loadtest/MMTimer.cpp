/*
 * Starts and stops one periodic timer of the timer service and hands its ticks from a static
 * callback to OnTimer. A start holds a lock until the new id is stored, and a tick passes through
 * that lock before it calls the handler.
 */
#include "loadtest/MMTimer.h"

#include "platform/TimerService.h"

namespace dln7w {

TMMTimer::~TMMTimer() {
    SetEnabled(false);
}

void TMMTimer::SetEnabled(bool value) {
    if (value == GetEnabled())
        return;
    if (value) {
        std::lock_guard lock(starting_);
        timerId_.store(TimerService::Start(interval_, &TMMTimer::TickCallback, this));
    } else {
        TimerService::Kill(timerId_.load());
        timerId_.store(0);
    }
}

void TMMTimer::SetInterval(uint32_t value) {
    if (value == interval_)
        return;
    const bool wasEnabled = GetEnabled();
    // The period is read only at a start, so a running timer needs a stop and a new start.
    SetEnabled(false);
    interval_ = value;
    SetEnabled(wasEnabled);
}

void TMMTimer::DoTimer() {
    if (OnTimer)
        OnTimer(*this);
}

void TMMTimer::TickCallback(uint32_t /*id*/, void* user) {
    if (user == nullptr)
        return;
    auto* timer = static_cast<TMMTimer*>(user);
    { std::lock_guard lock(timer->starting_); }  // the start that made this timer has finished
    timer->DoTimer();
}

}  // namespace dln7w
