#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "loadtest/Signal.h"
#include "platform/TimerService.h"

namespace dln7w {
namespace {

using test::TickCounter;

void Nothing() {}

constexpr uint32_t Never = TimerService::MaxPeriodMs;  // no tick comes during a test

class TimerServiceTest : public ::testing::Test {
  protected:
    TimerService service_;
};

TEST_F(TimerServiceTest, RefusesPeriodZeroAndMissingCallback) {
    EXPECT_EQ(service_.Start(0, &Nothing), 0u);
    EXPECT_EQ(service_.Start(10, nullptr), 0u);
    EXPECT_FALSE(service_.Kill(0));
}

TEST_F(TimerServiceTest, RefusesPeriodsOutsideItsRange) {
    struct Case {
        uint32_t periodMs;
        bool started;
    };
    const Case cases[] = {
        {0, false},
        {1, true},
        {TimerService::MaxPeriodMs, true},
        {TimerService::MaxPeriodMs + 1, false},
        {0x7FFF'FFFF, false},  // the largest signed setting, almost 25 days
        {0x8000'0000, false},  // the smallest signed setting made unsigned
        {0xFFFF'FFFF, false},  // -1 made unsigned: 49.7 days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.periodMs << " ms");
        const uint32_t id = service_.Start(c.periodMs, &Nothing);
        EXPECT_EQ(id != 0, c.started);
        EXPECT_EQ(service_.IsActive(id), c.started);
        EXPECT_EQ(service_.Kill(id), c.started);
    }
}

TEST_F(TimerServiceTest, IdsAreUniqueAndNonzero) {
    std::set<uint32_t> ids;
    for (int i = 0; i < 50; ++i) {
        const uint32_t id = service_.Start(Never, &Nothing);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_TRUE(service_.IsActive(id));
    }
    for (uint32_t id : ids) {
        EXPECT_TRUE(service_.Kill(id));
        EXPECT_FALSE(service_.IsActive(id));
        EXPECT_FALSE(service_.Kill(id));  // already gone
    }
}

TEST_F(TimerServiceTest, TicksRepeatOnTheServiceThread) {
    TickCounter ticks;
    std::atomic<bool> onServiceThread{true};
    const uint32_t id = service_.Start(1, [&] {
        if (!service_.OnServiceThread())
            onServiceThread = false;
        ticks.Add();
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(ticks.WaitFor(5));
    EXPECT_TRUE(service_.Kill(id));
    EXPECT_TRUE(onServiceThread);
    EXPECT_FALSE(service_.OnServiceThread());
}

TEST_F(TimerServiceTest, TickMayStartAndKillTimers) {
    // A tick that starts a second timer and then kills it and itself must not deadlock.
    std::mutex starting;  // held until the id is known, so the first tick sees it
    uint32_t self = 0;
    TickCounter done;
    std::atomic<bool> killedOther{false};
    std::atomic<bool> killedSelf{false};
    {
        std::lock_guard lock(starting);
        self = service_.Start(1, [&] {
            uint32_t id = 0;
            {
                std::lock_guard known(starting);
                id = self;
            }
            const uint32_t other = service_.Start(Never, &Nothing);
            killedOther = other != 0 && service_.Kill(other);
            killedSelf = service_.Kill(id);
            done.Add();
        });
    }
    ASSERT_NE(self, 0u);
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_TRUE(killedOther);
    EXPECT_TRUE(killedSelf);
    EXPECT_FALSE(service_.IsActive(self));
    EXPECT_EQ(done.Count(), 1);  // killed inside its first tick: no second one
}

TEST_F(TimerServiceTest, KillFromAnotherThreadWaitsForTheRunningTick) {
    TickCounter entered;
    std::atomic<uint32_t> id{0};
    std::atomic<bool> returned{false};
    id = service_.Start(1, [&] {
        entered.Add();
        // Stay in the tick until the test thread is inside Kill (the timer is unregistered
        // before Kill waits), then leave a mark as the last thing before returning.
        while (id.load() == 0 || service_.IsActive(id.load())) std::this_thread::yield();
        returned = true;
    });
    ASSERT_NE(id.load(), 0u);
    ASSERT_TRUE(entered.WaitFor(1));
    EXPECT_TRUE(service_.Kill(id.load()));
    EXPECT_TRUE(returned);
}

TEST(TimerServiceLifetime, EndsWithTimersStillRunning) {
    TickCounter ticks;
    {
        TimerService service;
        ASSERT_NE(service.Start(1, [&] { ticks.Add(); }), 0u);
        ASSERT_TRUE(ticks.WaitFor(1));
    }  // joins the service thread; the counter outlives every tick
    EXPECT_GE(ticks.Count(), 1);
}

}  // namespace
}  // namespace dln7w
