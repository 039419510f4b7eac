#pragma once
// The program's periodic millisecond timer service: one service thread runs every tick.

#include <cstdint>

namespace dln7w {

// Called on the service thread for each tick; `id` is the timer's identifier.
using TimerCallback = void (*)(uint32_t id, void* user);

// Thread safety: every function may be called from any thread, including from inside a tick
// (the service thread). Ticks of all timers run one at a time on the single service thread,
// which is created by the first Start and lives until static destruction at process exit.
// Kill never waits while holding a lock a tick needs, so a tick may start and kill timers.
class TimerService {
  public:
    TimerService() = delete;

    // Starts a periodic timer: `callback(id, user)` runs every `periodMs` ms from now, on
    // deadlines start + k * period (no drift); ticks missed while the service thread was late
    // are skipped, not bunched. Returns a unique nonzero id, or 0 when refused (period 0, no
    // callback, or the service is gone or could not be created).
    static uint32_t Start(uint32_t periodMs, TimerCallback callback, void* user);

    // Stops a timer. From any thread but the service thread it returns only after a tick of
    // that timer already running has returned; on the service thread (inside any tick) it
    // returns at once. Returns false when no such timer runs.
    static bool Kill(uint32_t id);

    // The timer is registered (started and not yet killed).
    static bool IsActive(uint32_t id);

    // How many ticks of the timer were skipped because the service thread was late.
    static uint64_t SkippedTicks(uint32_t id);

    // The calling thread is the service thread.
    static bool OnServiceThread();
};

}  // namespace dln7w
