#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "loadtest/PeriodicTimer.h"
#include "loadtest/Signal.h"
#include "platform/TimerService.h"

namespace dln7w {
namespace {

using test::TickCounter;

constexpr uint32_t Never = TimerService::MaxPeriodMs;  // no tick comes during a test

class PeriodicTimerTest : public ::testing::Test {
  protected:
    TimerService service_;
};

TEST_F(PeriodicTimerTest, StartsStopped) {
    PeriodicTimer timer{service_};
    EXPECT_EQ(timer.Interval(), 0u);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_FALSE(timer.IsEnabled());
}

TEST_F(PeriodicTimerTest, EnablingARunningTimerKeepsItsId) {
    PeriodicTimer timer{service_};
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    ASSERT_NE(id, 0u);
    timer.SetEnabled(true);
    EXPECT_EQ(timer.TimerId(), id);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_FALSE(service_.IsActive(id));
}

TEST_F(PeriodicTimerTest, SetIntervalRestartsOnlyOnAChange) {
    PeriodicTimer timer{service_};
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    // Same period: the same service timer keeps running (a restart would get a new id).
    timer.SetInterval(Never);
    EXPECT_EQ(timer.TimerId(), id);
    // New period: restarted, still running.
    timer.SetInterval(Never - 1);
    EXPECT_EQ(timer.Interval(), Never - 1);
    EXPECT_TRUE(timer.IsEnabled());
    EXPECT_NE(timer.TimerId(), id);
    EXPECT_FALSE(service_.IsActive(id));
    // A stopped timer takes the period and stays stopped.
    timer.SetEnabled(false);
    timer.SetInterval(Never);
    EXPECT_FALSE(timer.IsEnabled());
}

TEST_F(PeriodicTimerTest, IntervalZeroStaysStopped) {
    PeriodicTimer timer{service_};
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.IsEnabled());
    EXPECT_EQ(timer.TimerId(), 0u);
    // Setting period 0 on a running timer stops it for good.
    timer.SetInterval(Never);
    timer.SetEnabled(true);
    timer.SetInterval(0);
    EXPECT_FALSE(timer.IsEnabled());
}

TEST_F(PeriodicTimerTest, PeriodsTheServiceRefusesLeaveItStopped) {
    // Beyond the service's longest period; the last two are -2147483648 and -1 made unsigned.
    const uint32_t refused[] = {TimerService::MaxPeriodMs + 1, 0x8000'0000, 0xFFFF'FFFF};
    for (const uint32_t period : refused) {
        SCOPED_TRACE(testing::Message() << "period " << period << " ms");
        PeriodicTimer timer{service_};
        timer.SetInterval(period);
        timer.SetEnabled(true);
        EXPECT_FALSE(timer.IsEnabled());
        // A running timer given such a period stops, as for 0.
        timer.SetInterval(Never);
        timer.SetEnabled(true);
        ASSERT_TRUE(timer.IsEnabled());
        timer.SetInterval(period);
        EXPECT_FALSE(timer.IsEnabled());
        EXPECT_EQ(timer.Interval(), period);
    }
}

TEST_F(PeriodicTimerTest, DestructorStops) {
    uint32_t id = 0;
    {
        PeriodicTimer timer{service_};
        timer.SetInterval(Never);
        timer.SetEnabled(true);
        id = timer.TimerId();
        ASSERT_TRUE(service_.IsActive(id));
    }
    EXPECT_FALSE(service_.IsActive(id));
}

TEST_F(PeriodicTimerTest, TicksCallOnTickWithTheTimer) {
    PeriodicTimer timer{service_};
    TickCounter ticks;
    std::atomic<bool> sameTimer{true};
    timer.OnTick = [&](PeriodicTimer& sender) {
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

TEST_F(PeriodicTimerTest, StopFromInsideAnotherTimersTickReturnsAtOnce) {
    PeriodicTimer other{service_};
    other.SetInterval(Never);
    other.SetEnabled(true);
    const uint32_t otherId = other.TimerId();
    PeriodicTimer timer{service_};
    TickCounter done;
    timer.OnTick = [&](PeriodicTimer& self) {
        other.SetEnabled(false);
        self.SetEnabled(false);
        done.Add();
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(done.WaitFor(1));  // a stop that waited on the service thread would hang here
    EXPECT_FALSE(other.IsEnabled());
    EXPECT_FALSE(service_.IsActive(otherId));
}

TEST_F(PeriodicTimerTest, StopFromInsideItsOwnTickReturnsAtOnce) {
    PeriodicTimer timer{service_};
    TickCounter done;
    timer.OnTick = [&](PeriodicTimer& self) {
        self.SetEnabled(false);
        done.Add();
    };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    const uint32_t id = timer.TimerId();
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_FALSE(timer.IsEnabled());
    EXPECT_FALSE(service_.IsActive(id));
    EXPECT_EQ(done.Count(), 1);
}

TEST_F(PeriodicTimerTest, StopFromAnotherThreadWaitsForTheRunningTick) {
    PeriodicTimer timer{service_};
    TickCounter entered;
    std::atomic<uint32_t> tickingId{0};
    std::atomic<bool> returned{false};
    timer.OnTick = [&](PeriodicTimer& self) {
        const uint32_t id = self.TimerId();
        tickingId = id;
        entered.Add();
        // Leave only once the stop is under way (the service forgets the timer before it
        // waits for the tick), marking the return as the very last step.
        while (service_.IsActive(id)) std::this_thread::yield();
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
