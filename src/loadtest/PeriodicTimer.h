#pragma once
// A millisecond periodic timer whose ticks arrive on the timer service's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace dln7w {

class TimerService;

// Thread safety: Interval, SetInterval and SetEnabled are called by one thread at a time (the
// owner, or a tick of another timer on the service thread while the owner leaves this timer
// alone); IsEnabled and TimerId may be read from any thread. Tick and OnTick run on the
// service thread. Stopping waits for a running tick unless called from inside a tick, so a
// tick handler must never wait for a thread that may be stopping its timer. The service must
// outlive the timer.
class PeriodicTimer {
  public:
    explicit PeriodicTimer(TimerService& service);
    virtual ~PeriodicTimer();  // stops a running timer first
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    uint32_t Interval() const { return interval_; }       // period in milliseconds
    uint32_t TimerId() const { return timerId_.load(); }  // 0 while stopped

    bool IsEnabled() const { return TimerId() != 0; }
    // Starts or stops; a start the service refuses (Interval 0) leaves the timer stopped.
    void SetEnabled(bool value);
    // A running timer restarts with the new period; the same value changes nothing.
    void SetInterval(uint32_t value);

    // Runs on the service thread at each tick; calls OnTick when it is assigned.
    virtual void Tick();

    // Tick handler; set it while the timer is stopped.
    std::function<void(PeriodicTimer&)> OnTick;

  private:
    void TickFromService();

    TimerService& service_;
    uint32_t interval_ = 0;
    std::atomic<uint32_t> timerId_{0};
    // Held while a start stores the new id, so that a first tick coming at once sees it.
    // Never held while stopping: a stop waits for the tick, and the tick takes this lock.
    std::mutex starting_;
};

}  // namespace dln7w
