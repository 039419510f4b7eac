#pragma once
// The timer thread's wait: until the earliest deadline or until another thread wakes it, on
// the finest timer the system has. Only the timer service uses it.

#include <chrono>
#include <memory>
#include <optional>

namespace dln7w {

// Thread safety: Until on the timer thread only; Wake from any thread.
class TimerWait {
  public:
    using Clock = std::chrono::steady_clock;

    TimerWait();  // throws std::system_error when the system gives no timer or wake event
    ~TimerWait();
    TimerWait(const TimerWait&) = delete;
    TimerWait& operator=(const TimerWait&) = delete;

    // Returns at the deadline (none: only when woken), when woken, or sooner; the caller
    // looks again.
    void Until(std::optional<Clock::time_point> deadline);
    void Wake();

  private:
    struct System;
    std::unique_ptr<System> system_;
};

}  // namespace dln7w
