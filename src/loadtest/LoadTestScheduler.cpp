#include "loadtest/LoadTestScheduler.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

uint32_t ClockSeed() {
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

uint64_t ScheduledFrames(const LoadTestSettings& settings, std::chrono::milliseconds elapsed) {
    if (elapsed.count() < 0)
        return 0;
    const auto t = static_cast<uint64_t>(elapsed.count());
    const uint64_t pause = settings.PauseMs > 0 ? static_cast<uint64_t>(settings.PauseMs) : 0;
    if (settings.IntervalMs <= 0)
        return 1 + (pause > 0 ? t / pause : 0);
    const auto interval = static_cast<uint64_t>(settings.IntervalMs);
    const uint64_t whole = t / interval;
    const uint64_t pausesPerInterval = pause > 0 ? (interval - 1) / pause : 0;
    const uint64_t pausesNow = pause > 0 ? std::min(pausesPerInterval, (t % interval) / pause) : 0;
    return (whole + 1) + whole * pausesPerInterval + pausesNow;
}

LoadTestScheduler::LoadTestScheduler(PeriodicTimer& intervalTimer, PeriodicTimer& pauseTimer,
                                     LoadTestSender& sender, std::function<uint8_t()> targetAddress)
    : LoadTestScheduler(intervalTimer, pauseTimer, sender, std::move(targetAddress), ClockSeed()) {}

// A fixed seed makes the random values and addresses repeatable, as long as the target stays the
// same.
LoadTestScheduler::LoadTestScheduler(PeriodicTimer& intervalTimer, PeriodicTimer& pauseTimer,
                                     LoadTestSender& sender, std::function<uint8_t()> targetAddress,
                                     uint32_t seed)
    : intervalTimer_(intervalTimer),
      pauseTimer_(pauseTimer),
      sender_(sender),
      targetAddress_(std::move(targetAddress)),
      random_(seed) {
    intervalTimer_.OnTick = [this](PeriodicTimer&) { OnIntervalTick(); };
    pauseTimer_.OnTick = [this](PeriodicTimer&) { OnPauseTick(); };
}

LoadTestScheduler::~LoadTestScheduler() {
    // Ticks call into this object, so both timers are stopped and detached before its members go.
    Stop();
    intervalTimer_.OnTick = nullptr;
    pauseTimer_.OnTick = nullptr;
}

void LoadTestScheduler::Reset() {
    // The test is off in these defaults, so Apply only stops the timers and sets their periods.
    settings_ = LoadTestSettings{false, 1000, 3, 0, 88};
    Apply();
}

void LoadTestScheduler::Apply() {
    Stop();
    // The periods are unsigned milliseconds: a negative setting wraps to a huge period.
    intervalTimer_.SetInterval(static_cast<uint32_t>(settings_.IntervalMs));
    pauseTimer_.SetInterval(static_cast<uint32_t>(settings_.PauseMs));
    // A link lost while the dialog was open must not leave timers running on a closed port.
    if (settings_.Enabled && sender_.LinkUp()) {
        // The interval timer starts only afterwards, so this tick never overlaps a timer tick.
        OnIntervalTick();
        intervalTimer_.SetEnabled(true);
    }
}

void LoadTestScheduler::Stop() {
    intervalTimer_.SetEnabled(false);
    pauseTimer_.SetEnabled(false);
}

void LoadTestScheduler::OnIntervalTick() {
    if (countdown_ == 0) {
        // From 88 the values run down to 0 and then start at 88 again, 89 commands a round.
        countdown_ = static_cast<uint8_t>(settings_.StartValue % 256);
    } else {
        --countdown_;
    }
    // Off before the send and on after it, so the pause counts from this command and not from an
    // earlier tick.
    pauseTimer_.SetEnabled(false);
    sender_.SendCommand(ColorCommand(), countdown_);
    pauseTimer_.SetEnabled(true);
}

void LoadTestScheduler::OnPauseTick() {
    // Asked for on every tick, so a new target counts at once. Without a function the broadcast
    // address is the one avoided.
    const uint8_t target = targetAddress_ ? targetAddress_() : BroadcastAddress;
    int value = 0;
    int address = 0;
    do {
        value = value_(random_);
        address = address_(random_);
    } while (static_cast<uint8_t>(address) == target);
    // The pause timer is left enabled here; an interval tick or Stop switches it off.
    sender_.SendCommandTo(ColorCommand(), static_cast<uint16_t>(value),
                          static_cast<uint8_t>(address));
}

uint8_t LoadTestScheduler::ColorCommand() const {
    return settings_.Color == 0 ? CmdDisplayRed : CmdDisplayGreen;
}

}  // namespace dln7w
