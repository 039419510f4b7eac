/*
 * Runs a load test from two timers that it borrows, so they must outlive it. An interval tick
 * steps a countdown, sends it and restarts the pause timer; a pause tick sends a random value to a
 * random address other than the target. After a change to Settings, ApplyLoadTest has to be
 * called: it stops both timers, sets their periods and sends the first command itself.
 */
#include "loadtest/LoadTest.h"

#include <chrono>
#include <utility>

#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

// The cast keeps the fast-changing low bits of the clock, so runs get different sequences.
uint32_t ClockSeed() {
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

TLoadTest::TLoadTest(TMMTimer& intervalTimer, TMMTimer& pauseTimer, LoadTestSender& sender,
                     std::function<uint8_t()> targetAddress)
    : TLoadTest(intervalTimer, pauseTimer, sender, std::move(targetAddress), ClockSeed()) {}

TLoadTest::TLoadTest(TMMTimer& intervalTimer, TMMTimer& pauseTimer, LoadTestSender& sender,
                     std::function<uint8_t()> targetAddress, uint32_t seed)
    : intervalTimer_(intervalTimer),
      pauseTimer_(pauseTimer),
      sender_(sender),
      targetAddress_(std::move(targetAddress)),
      random_(seed) {
    intervalTimer_.OnTimer = [this](TMMTimer& timer) { tmIntervalTimer(timer); };
    pauseTimer_.OnTimer = [this](TMMTimer& timer) { tmPauseTimer(timer); };
}

TLoadTest::~TLoadTest() {
    // The handlers capture `this`, so the timers are stopped and their handlers removed before the
    // object is gone.
    Stop();
    intervalTimer_.OnTimer = nullptr;
    pauseTimer_.OnTimer = nullptr;
}

void TLoadTest::ResetLoadTest() {
    Settings = LoadTestSettings{false, 1000, 3, 0, 88};
    ApplyLoadTest();
}

void TLoadTest::ApplyLoadTest() {
    Stop();
    // Negative periods wrap to huge ones, as the platform's unsigned period would.
    intervalTimer_.SetInterval(static_cast<uint32_t>(Settings.IntervalMs));
    pauseTimer_.SetInterval(static_cast<uint32_t>(Settings.PauseMs));
    // A link lost while the dialog was open must not leave timers running on a closed port.
    if (Settings.Enabled && sender_.LinkUp()) {
        // The interval timer starts only afterwards, so this tick never overlaps a timer tick.
        tmIntervalTimer(intervalTimer_);
        intervalTimer_.SetEnabled(true);
    }
}

void TLoadTest::Stop() {
    intervalTimer_.SetEnabled(false);
    pauseTimer_.SetEnabled(false);
}

void TLoadTest::tmIntervalTimer(TMMTimer& /*sender*/) {
    if (Countdown == 0) {
        // The countdown is one byte, so a start value of 300 begins at 44. After 0 has been sent,
        // the next tick starts over.
        Countdown = static_cast<uint8_t>(Settings.StartValue % 256);
    } else {
        --Countdown;
    }
    pauseTimer_.SetEnabled(false);
    sender_.SendCommand(ColorCommand(), Countdown);
    pauseTimer_.SetEnabled(true);
}

void TLoadTest::tmPauseTimer(TMMTimer& /*sender*/) {
    const uint8_t target = targetAddress_ ? targetAddress_() : BroadcastAddress;
    int value = 0;
    int address = 0;
    // Value and address are drawn again together until the address misses the target.
    do {
        value = value_(random_);
        address = address_(random_);
    } while (static_cast<uint8_t>(address) == target);
    sender_.SendCommandTo(ColorCommand(), static_cast<uint16_t>(value),
                          static_cast<uint8_t>(address));
}

uint8_t TLoadTest::ColorCommand() const {
    // Any colour number other than 0 counts as green.
    return Settings.Color == 0 ? CmdDisplayRed : CmdDisplayGreen;
}

}  // namespace dln7w
