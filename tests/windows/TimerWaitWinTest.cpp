// The timer thread's wait on the system's waitable timer: a timer cancelled after it fired
// unseen does not end the next wait, and a wait the system refuses rests instead of spinning.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Support_win.h"
#include "platform/TimerWait.h"

namespace dln7w {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TimerWaitWin, ACancelledTimerThatFiredUnseenDoesNotEndTheNextWait) {
    TimerWait wait;
    // The wake ends this wait at once; the timer it armed fires later, with no one waiting.
    wait.Wake();
    wait.Until(Clock::now() + 20ms);
    std::this_thread::sleep_for(100ms);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        wait.Until(std::nullopt);  // no deadline: only a wake ends it
        returned = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(returned) << "the earlier fire ended a wait without a deadline";
    wait.Wake();
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(TimerWaitWin, AFailedWaitRestsBeforeItReturns) {
    // A handle that was closed: the system refuses the wait at once.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    CloseHandle(event);
    const HANDLE handles[1] = {event};
    const auto start = Clock::now();
    EXPECT_EQ(WaitForAnyOrRest(handles, 1, INFINITE), WAIT_FAILED);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(FailedWaitRestMs - 2));
    // Never past the time-out it was given.
    EXPECT_EQ(WaitForAnyOrRest(handles, 1, 0), WAIT_FAILED);
}

}  // namespace
}  // namespace dln7w
