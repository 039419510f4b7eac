#pragma once
// The program's periodic millisecond timers: one service thread runs every tick.

#include <cstdint>
#include <functional>
#include <memory>

namespace dln7w {

// Thread safety: every member may be called from any thread, including from inside a tick
// (the service thread), except the destructor, which must not run inside a tick. Ticks of all
// timers run one at a time on the service thread ("dln7w-timer", a step above normal priority
// where permitted), which the constructor starts and the destructor stops. Kill never waits
// while holding a lock a tick needs, so a tick may start and kill timers; a tick must never
// wait for a thread that is killing its timer.
class TimerService {
  public:
    // Starts the service thread. When no thread or timer can be had, the service exists but
    // refuses every Start.
    TimerService();
    // Stops the thread after the tick running now, if any; timers still registered end with it.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // The longest period accepted: about 17 minutes. A longer one is almost always a negative
    // number made unsigned, not a wish to wait.
    static constexpr uint32_t MaxPeriodMs = 1'000'000;

    // Starts a periodic timer: `tick` runs every `periodMs` ms from now, on deadlines
    // start + k × period (no drift); ticks missed while the service thread was late are
    // skipped, not bunched. Returns a unique nonzero id, or 0 when refused (period 0 or above
    // MaxPeriodMs, no callback, or no service thread).
    uint32_t Start(uint32_t periodMs, std::function<void()> tick);

    // Stops a timer. From any thread but the service thread it returns only after a tick of
    // that timer already running has returned; on the service thread (inside any tick) it
    // returns at once. Returns false when no such timer runs.
    bool Kill(uint32_t id);

    // The timer is registered (started and not yet killed).
    bool IsActive(uint32_t id) const;

    // How many ticks of the timer were skipped because the service thread was late.
    uint64_t SkippedTicks(uint32_t id) const;

    // The calling thread is the service thread.
    bool OnServiceThread() const;

    class Engine;  // the service thread and its timers (platform code)

  private:
    std::shared_ptr<Engine> engine_;  // null when the service could not start
};

}  // namespace dln7w
