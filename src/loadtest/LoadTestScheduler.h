#pragma once
// The load test: a count-down to the panel under test at a fixed interval, and random
// display frames to the other addresses in between.

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>

#include "loadtest/PeriodicTimer.h"

namespace dln7w {

// The load-test settings edited by the test dialog; all zero until the first Reset.
struct LoadTestSettings {
    bool Enabled = false;
    int32_t IntervalMs = 0;   // period of the count-down frames
    int32_t PauseMs = 0;      // period of the random frames
    uint8_t Color = 0;        // 0 red, 1 green
    uint16_t StartValue = 0;  // modulo 256: the first number of each count-down cycle
};

// The frames the test sends in its first `elapsed` when every tick comes on time: a count-down
// frame at the start and at each interval, and a random frame every pause in between (a pause
// tick due with the next interval tick is no longer sent). An interval of 0 (or less) is no
// period: one count-down frame, then the pauses only; a pause of 0 (or less) sends no random
// frames.
uint64_t ScheduledFrames(const LoadTestSettings& settings, std::chrono::milliseconds elapsed);

// Where the load test's frames go: whoever holds the port sends them.
// Thread safety: called on the timer service's thread (and by Apply on the owner thread); the
// implementation must not wait for the owner thread.
class LoadTestSender {
  public:
    virtual ~LoadTestSender() = default;
    // A display command to the target address.
    virtual void SendCommand(uint8_t command, uint16_t value) = 0;
    // A display command to the given address.
    virtual void SendCommandTo(uint8_t command, uint16_t value, uint8_t address) = 0;
    // Whether frames can go anywhere now: the test only starts on an open port.
    virtual bool LinkUp() const { return true; }
};

// Thread safety: Reset, Apply, Stop, SetSettings and SetCountdown belong to the owner thread,
// which changes the settings, the count-down and the target address only while both timers are
// stopped. The tick handlers run on the timer service's thread; the random generator is used
// only by pause ticks. The two timers must outlive this object.
class LoadTestScheduler {
  public:
    // Binds the timers' OnTick to the tick handlers and seeds the random generator from the
    // clock (or with `seed`).
    LoadTestScheduler(PeriodicTimer& intervalTimer, PeriodicTimer& pauseTimer,
                      LoadTestSender& sender, std::function<uint8_t()> targetAddress);
    LoadTestScheduler(PeriodicTimer& intervalTimer, PeriodicTimer& pauseTimer,
                      LoadTestSender& sender, std::function<uint8_t()> targetAddress,
                      uint32_t seed);
    ~LoadTestScheduler();  // stops both timers and unbinds them
    LoadTestScheduler(const LoadTestScheduler&) = delete;
    LoadTestScheduler& operator=(const LoadTestScheduler&) = delete;

    const LoadTestSettings& Settings() const { return settings_; }
    void SetSettings(const LoadTestSettings& settings) { settings_ = settings; }
    uint8_t Countdown() const { return countdown_; }
    void SetCountdown(uint8_t value) { countdown_ = value; }

    // Settings := the defaults (off, 1000 ms, 3 ms, red, 88), then Apply.
    void Reset();
    // Stops both timers, sets their periods and, with the test on and the sender's link up,
    // runs one interval tick on the calling thread before starting the interval timer.
    void Apply();
    // Stops both timers: the interval timer first, so no tick restarts the pause timer.
    void Stop();
    // The interval timer runs.
    bool IsRunning() const { return intervalTimer_.IsEnabled(); }

    PeriodicTimer& IntervalTimer() { return intervalTimer_; }
    PeriodicTimer& PauseTimer() { return pauseTimer_; }

    // Interval tick: step the count-down and send it to the target, restart the pauses.
    void OnIntervalTick();
    // Pause tick: a random number to a random address other than the target.
    void OnPauseTick();

  private:
    uint8_t ColorCommand() const;

    PeriodicTimer& intervalTimer_;
    PeriodicTimer& pauseTimer_;
    LoadTestSender& sender_;
    std::function<uint8_t()> targetAddress_;
    LoadTestSettings settings_;
    uint8_t countdown_ = 0;
    std::mt19937 random_;
    std::uniform_int_distribution<int> value_{1, 198};
    std::uniform_int_distribution<int> address_{0, 253};
};

}  // namespace dln7w
