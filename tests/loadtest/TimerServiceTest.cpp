#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "loadtest/Signal.h"
#include "platform/TimerService.h"

namespace dln7w {
namespace {

using test::TickCounter;

void Nothing(uint32_t /*id*/, void* /*user*/) {}

constexpr uint32_t Never = 3'600'000;  // an hour: no tick comes during a test

TEST(TimerService, RefusesPeriodZeroAndMissingCallback) {
    EXPECT_EQ(TimerService::Start(0, &Nothing, nullptr), 0u);
    EXPECT_EQ(TimerService::Start(10, nullptr, nullptr), 0u);
    EXPECT_FALSE(TimerService::Kill(0));
}

TEST(TimerService, IdsAreUniqueAndNonzero) {
    std::set<uint32_t> ids;
    for (int i = 0; i < 50; ++i) {
        const uint32_t id = TimerService::Start(Never, &Nothing, nullptr);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_TRUE(TimerService::IsActive(id));
    }
    for (uint32_t id : ids) {
        EXPECT_TRUE(TimerService::Kill(id));
        EXPECT_FALSE(TimerService::IsActive(id));
        EXPECT_FALSE(TimerService::Kill(id));  // already gone
    }
}

TEST(TimerService, TicksRepeatOnTheServiceThread) {
    struct State {
        TickCounter ticks;
        std::atomic<bool> onServiceThread{true};
    } state;
    const uint32_t id = TimerService::Start(
        1,
        [](uint32_t, void* user) {
            auto* s = static_cast<State*>(user);
            if (!TimerService::OnServiceThread())
                s->onServiceThread = false;
            s->ticks.Add();
        },
        &state);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(state.ticks.WaitFor(5));
    EXPECT_TRUE(TimerService::Kill(id));
    EXPECT_TRUE(state.onServiceThread);
    EXPECT_FALSE(TimerService::OnServiceThread());
}

TEST(TimerService, TickMayStartAndKillTimers) {
    // A tick that starts a second timer and then kills it and itself must not deadlock.
    struct State {
        TickCounter done;
        uint32_t self = 0;
        std::atomic<bool> killedOther{false};
        std::atomic<bool> killedSelf{false};
    } state;
    auto tick = [](uint32_t id, void* user) {
        auto* s = static_cast<State*>(user);
        const uint32_t other = TimerService::Start(Never, &Nothing, nullptr);
        s->killedOther = other != 0 && TimerService::Kill(other);
        s->killedSelf = TimerService::Kill(id);
        s->done.Add();
    };
    state.self = TimerService::Start(1, tick, &state);
    ASSERT_NE(state.self, 0u);
    ASSERT_TRUE(state.done.WaitFor(1));
    EXPECT_TRUE(state.killedOther);
    EXPECT_TRUE(state.killedSelf);
    EXPECT_FALSE(TimerService::IsActive(state.self));
    EXPECT_EQ(state.done.Count(), 1);  // killed inside its first tick: no second one
}

TEST(TimerService, KillFromAnotherThreadWaitsForTheRunningTick) {
    struct State {
        TickCounter entered;
        std::atomic<bool> returned{false};
    } state;
    auto tick = [](uint32_t id, void* user) {
        auto* s = static_cast<State*>(user);
        s->entered.Add();
        // Stay in the tick until the test thread is inside Kill (the timer is unregistered
        // before Kill waits), then leave a mark as the last thing before returning.
        while (TimerService::IsActive(id)) std::this_thread::yield();
        s->returned = true;
    };
    const uint32_t id = TimerService::Start(1, tick, &state);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(state.entered.WaitFor(1));
    EXPECT_TRUE(TimerService::Kill(id));
    EXPECT_TRUE(state.returned);
}

}  // namespace
}  // namespace dln7w
