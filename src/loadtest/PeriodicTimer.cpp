/*
 * Keeps one timer of the service: a start passes it the current period and a callback, a stop
 * kills it by its stored id, and its ticks reach OnTick through Tick.
 */
#include "loadtest/PeriodicTimer.h"

#include "platform/TimerService.h"

namespace dln7w {

PeriodicTimer::PeriodicTimer(TimerService& service) : service_(service) {}

PeriodicTimer::~PeriodicTimer() {
    SetEnabled(false);
}

void PeriodicTimer::SetEnabled(bool value) {
    if (value == IsEnabled())
        return;
    if (value) {
        std::lock_guard lock(starting_);
        timerId_.store(service_.Start(interval_, [this] { TickFromService(); }));
    } else {
        service_.Kill(timerId_.load());
        // Cleared only after the kill, so a tick that the kill waits for still sees the timer as
        // enabled.
        timerId_.store(0);
    }
}

void PeriodicTimer::SetInterval(uint32_t value) {
    if (value == interval_)
        return;
    const bool wasEnabled = IsEnabled();
    SetEnabled(false);
    interval_ = value;
    SetEnabled(wasEnabled);
}

void PeriodicTimer::Tick() {
    if (OnTick)
        OnTick(*this);
}

void PeriodicTimer::TickFromService() {
    { std::lock_guard lock(starting_); }  // the start that made this timer has finished
    Tick();
}

}  // namespace dln7w
