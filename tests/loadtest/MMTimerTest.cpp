#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "loadtest/MMTimer.h"
#include "loadtest/Signal.h"
#include "platform/TimerService.h"

namespace dln7w {
namespace {

using test::TickCounter;

constexpr uint32_t Never = 3'600'000;  // an hour: no tick comes during a test

TEST(MMTimer, StartsStopped) {
    TMMTimer timer;
    EXPECT_EQ(timer.Interval(), 0u);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_FALSE(timer.GetEnabled());
}

TEST(MMTimer, EnablingARunningTimerKeepsItsId) {
    TMMTimer timer;
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    ASSERT_NE(id, 0u);
    timer.SetEnabled(true);
    EXPECT_EQ(timer.TimerId(), id);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_FALSE(TimerService::IsActive(id));
}

TEST(MMTimer, SetIntervalRestartsOnlyOnAChange) {
    TMMTimer timer;
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    // Same period: the same service timer keeps running (a restart would get a new id).
    timer.SetInterval(Never);
    EXPECT_EQ(timer.TimerId(), id);
    // New period: restarted, still running.
    timer.SetInterval(Never - 1);
    EXPECT_EQ(timer.Interval(), Never - 1);
    EXPECT_TRUE(timer.GetEnabled());
    EXPECT_NE(timer.TimerId(), id);
    EXPECT_FALSE(TimerService::IsActive(id));
    // A stopped timer takes the period and stays stopped.
    timer.SetEnabled(false);
    timer.SetInterval(Never);
    EXPECT_FALSE(timer.GetEnabled());
}

TEST(MMTimer, IntervalZeroStaysStopped) {
    TMMTimer timer;
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.GetEnabled());
    EXPECT_EQ(timer.TimerId(), 0u);
    // Setting period 0 on a running timer stops it for good.
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    timer.SetInterval(0);
    EXPECT_FALSE(timer.GetEnabled());
}

TEST(MMTimer, DestructorStops) {
    uint32_t id = 0;
    {
        TMMTimer timer;
        timer.SetInterval(Never);
        timer.SetEnabled(true);
        id = timer.TimerId();
        ASSERT_TRUE(TimerService::IsActive(id));
    }
    EXPECT_FALSE(TimerService::IsActive(id));
}

TEST(MMTimer, TicksCallOnTimerWithTheTimer) {
    TMMTimer timer;
    TickCounter ticks;
    std::atomic<bool> sameTimer{true};
    timer.OnTimer = [&](TMMTimer& sender) {
        if (&sender != &timer)
            sameTimer = false;
        ticks.Add();
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    EXPECT_TRUE(ticks.WaitFor(3));
    timer.SetEnabled(false);
    EXPECT_TRUE(sameTimer);
}

TEST(MMTimer, StopFromInsideAnotherTimersTickReturnsAtOnce) {
    TMMTimer other;
    other.SetInterval(Never);
    other.SetEnabled(true);
    const uint32_t otherId = other.TimerId();
    TMMTimer timer;
    TickCounter done;
    timer.OnTimer = [&](TMMTimer& self) {
        other.SetEnabled(false);
        self.SetEnabled(false);
        done.Add();
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(done.WaitFor(1));  // a stop that waited on the service thread would hang here
    EXPECT_FALSE(other.GetEnabled());
    EXPECT_FALSE(TimerService::IsActive(otherId));
}

TEST(MMTimer, StopFromInsideItsOwnTickReturnsAtOnce) {
    TMMTimer timer;
    TickCounter done;
    timer.OnTimer = [&](TMMTimer& self) {
        self.SetEnabled(false);
        done.Add();
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_FALSE(timer.GetEnabled());
    EXPECT_FALSE(TimerService::IsActive(id));
    EXPECT_EQ(done.Count(), 1);
}

TEST(MMTimer, StopFromAnotherThreadWaitsForTheRunningTick) {
    TMMTimer timer;
    TickCounter entered;
    std::atomic<uint32_t> tickingId{0};
    std::atomic<bool> returned{false};
    timer.OnTimer = [&](TMMTimer& self) {
        const uint32_t id = self.TimerId();
        tickingId = id;
        entered.Add();
        // Leave only once the stop is under way (the service forgets the timer before it
        // waits for the tick), marking the return as the very last step.
        while (TimerService::IsActive(id)) std::this_thread::yield();
        returned = true;
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    ASSERT_TRUE(entered.WaitFor(1));
    EXPECT_EQ(tickingId.load(), id);
    timer.SetEnabled(false);
    EXPECT_TRUE(returned);
    EXPECT_EQ(entered.Count(), 1);
}

}  // namespace
}  // namespace dln7w
