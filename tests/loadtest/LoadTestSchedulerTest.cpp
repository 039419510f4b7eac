#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>

#include "loadtest/LoadTestScheduler.h"
#include "loadtest/RecordingSender.h"
#include "platform/TimerService.h"
#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

using test::RecordingSender;
using test::SentFrame;

// The longest period the timer service takes, about 17 minutes: no tick comes during a test.
constexpr int32_t Never = static_cast<int32_t>(TimerService::MaxPeriodMs);

// Members are destroyed in reverse order, so the scheduler, declared last, goes first, while the
// timers and the sender it refers to still exist. The timers in turn go before their service.
class LoadTestFixture : public ::testing::Test {
  protected:
    TimerService service;
    PeriodicTimer intervalTimer{service};
    PeriodicTimer pauseTimer{service};
    RecordingSender sender;
    // Atomic because the scheduler may ask for the target on the timer thread while the test sets
    // it. The lambda below reads it at each call, so a test can change the target after
    // construction.
    std::atomic<uint8_t> target{BroadcastAddress};
    LoadTestScheduler test{intervalTimer, pauseTimer, sender, [this] { return target.load(); },
                           12345};

    // Values of the count-down frames sent so far.
    std::vector<uint16_t> CountdownValues() {
        std::vector<uint16_t> values;
        for (const SentFrame& f : sender.Frames()) {
            if (f.toTarget)
                values.push_back(f.value);
        }
        return values;
    }
};

// The constructor does not set the defaults; they come only with Reset.
TEST_F(LoadTestFixture, EverythingZeroBeforeTheFirstReset) {
    EXPECT_FALSE(test.Settings().Enabled);
    EXPECT_EQ(test.Settings().IntervalMs, 0);
    EXPECT_EQ(test.Settings().PauseMs, 0);
    EXPECT_EQ(test.Settings().Color, 0);
    EXPECT_EQ(test.Settings().StartValue, 0);
    EXPECT_EQ(test.Countdown(), 0);
}

TEST_F(LoadTestFixture, ResetSetsTheDefaultsAndStaysIdle) {
    test.SetSettings({true, Never, Never, 0, 5});
    test.Apply();
    // Makes sure there is a running timer for Reset to stop; otherwise the checks below would
    // prove nothing.
    ASSERT_TRUE(intervalTimer.IsEnabled());
    test.Reset();
    EXPECT_FALSE(test.Settings().Enabled);
    EXPECT_EQ(test.Settings().IntervalMs, 1000);
    EXPECT_EQ(test.Settings().PauseMs, 3);
    EXPECT_EQ(test.Settings().Color, 0);
    EXPECT_EQ(test.Settings().StartValue, 88);
    // Reset passes the new periods to the timers as well, although it leaves both stopped.
    EXPECT_EQ(intervalTimer.Interval(), 1000u);
    EXPECT_EQ(pauseTimer.Interval(), 3u);
    EXPECT_FALSE(intervalTimer.IsEnabled());
    EXPECT_FALSE(pauseTimer.IsEnabled());
    EXPECT_EQ(sender.Frames().size(), 1u);  // only the tick of the first apply
}

// The count starts at the start value modulo 256, goes down by one per interval tick and begins
// again after 0.
TEST_F(LoadTestFixture, CountdownCycles) {
    struct Case {
        uint16_t startValue;
        std::vector<uint16_t> expected;
    };
    std::vector<uint16_t> from44;  // 300 mod 256 = 44: 44..0, then 44 again
    for (int v = 44; v >= 0; --v) from44.push_back(static_cast<uint16_t>(v));
    from44.push_back(44);
    from44.push_back(43);
    const Case cases[] = {
        {300, from44},
        {256, {0, 0, 0, 0}},  // 256 mod 256 = 0: every frame carries 0
        {3, {3, 2, 1, 0, 3}},
        {255, {255, 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startValue);
        RecordingSender own;
        // A new scheduler for each case starts with a count-down of 0, so its first tick loads the
        // start value and nothing carries over from the case before.
        LoadTestScheduler t(
            intervalTimer, pauseTimer, own, [] { return uint8_t{BroadcastAddress}; }, 1);
        // Enabled is false, yet the direct ticks below still send: the tick itself does not depend
        // on it. Pause 0 keeps the pause timer from starting.
        t.SetSettings({false, Never, 0, 0, c.startValue});
        for (std::size_t i = 0; i < c.expected.size(); ++i) t.OnIntervalTick();
        std::vector<uint16_t> values;
        for (const SentFrame& f : own.Frames()) values.push_back(f.value);
        EXPECT_EQ(values, c.expected);
    }
}

TEST_F(LoadTestFixture, ColorChoosesTheCommandOfBothFrames) {
    struct Case {
        uint8_t color;
        uint8_t command;
    };
    const Case cases[] = {{0, CmdDisplayRed}, {1, CmdDisplayGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.color));
        RecordingSender own;
        LoadTestScheduler t(
            intervalTimer, pauseTimer, own, [] { return uint8_t{7}; }, 1);
        t.SetSettings({false, Never, 0, c.color, 88});
        t.OnIntervalTick();
        // Called after the interval tick, so frame 0 is the count-down frame and frame 1 the
        // random one.
        t.OnPauseTick();
        const auto frames = own.Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_TRUE(frames[0].toTarget);
        EXPECT_EQ(frames[0].command, c.command);
        EXPECT_FALSE(frames[1].toTarget);
        EXPECT_EQ(frames[1].command, c.command);
    }
}

TEST_F(LoadTestFixture, RandomFramesAvoidTheTargetAndCoverTheRanges) {
    // The broadcast target (255) is outside 0..253, so then every address may come.
    for (const uint8_t targetAddress : {uint8_t{7}, uint8_t{0}, uint8_t{253}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(targetAddress));
        RecordingSender own;
        LoadTestScheduler t(
            intervalTimer, pauseTimer, own, [=] { return targetAddress; }, 99);
        t.SetSettings({false, Never, Never, 0, 88});
        for (int i = 0; i < 20000; ++i) t.OnPauseTick();
        std::set<int> values;
        std::set<int> addresses;
        for (const SentFrame& f : own.Frames()) {
            values.insert(f.value);
            addresses.insert(f.address);
        }
        EXPECT_EQ(addresses.count(targetAddress), 0u);
        // The set is sorted, so its first and last elements are the extremes: random values run
        // from 1 to 198 and 0 is not among them.
        EXPECT_EQ(*values.begin(), 1);
        EXPECT_EQ(*values.rbegin(), 198);
        EXPECT_EQ(values.size(), 198u);  // 20000 draws over 198 values reach each of them
        EXPECT_GE(*addresses.begin(), 0);
        EXPECT_LE(*addresses.rbegin(), 253);
        // 0..253 makes 254 addresses, one fewer when the target is among them. At 20000 draws each
        // comes up about 79 times, so none should be missed.
        EXPECT_EQ(addresses.size(), targetAddress == 255 ? 254u : 253u);
    }
}

TEST_F(LoadTestFixture, IntervalTickRestartsThePauseTimer) {
    test.SetSettings({false, Never, Never, 0, 88});
    test.Apply();
    // The tick starts the pause timer even though the test is switched off in the settings.
    test.OnIntervalTick();
    const uint32_t first = pauseTimer.TimerId();
    ASSERT_NE(first, 0u);
    test.OnIntervalTick();
    EXPECT_TRUE(pauseTimer.IsEnabled());
    // Each start gets a new id, so a changed id proves that the pause is measured from the latest
    // interval tick and not from the first.
    EXPECT_NE(pauseTimer.TimerId(), first);  // stopped and started anew
    test.Stop();
    EXPECT_FALSE(intervalTimer.IsEnabled());
    EXPECT_FALSE(pauseTimer.IsEnabled());
}

TEST_F(LoadTestFixture, PauseZeroNeverStartsThePauseTimer) {
    test.SetSettings({true, Never, 0, 0, 10});
    test.Apply();
    EXPECT_TRUE(intervalTimer.IsEnabled());
    EXPECT_FALSE(pauseTimer.IsEnabled());
    test.OnIntervalTick();
    EXPECT_FALSE(pauseTimer.IsEnabled());
    test.Stop();
    // 10 comes from Apply and 9 from the direct tick.
    EXPECT_EQ(CountdownValues(), (std::vector<uint16_t>{10, 9}));
    EXPECT_EQ(sender.Frames().size(), 2u);  // no random frame
}

TEST_F(LoadTestFixture, ApplyWithTheTestOnSendsOneFrameAtOnce) {
    target = 5;
    test.SetSettings({true, Never, Never, 1, 300});
    test.Apply();
    // 300 modulo 256 is 44 and color 1 gives the green command. The recorded address is 0 although
    // the target is 5: a frame marked toTarget does not carry the address here.
    EXPECT_EQ(sender.Frames(), (std::vector<SentFrame>{{true, CmdDisplayGreen, 44, 0}}));
    EXPECT_TRUE(intervalTimer.IsEnabled());
    EXPECT_TRUE(pauseTimer.IsEnabled());
    EXPECT_EQ(intervalTimer.Interval(), static_cast<uint32_t>(Never));
    LoadTestSettings off = test.Settings();
    off.Enabled = false;
    test.SetSettings(off);
    test.Apply();
    EXPECT_FALSE(intervalTimer.IsEnabled());
    EXPECT_FALSE(pauseTimer.IsEnabled());
    // Still the one frame from switching on; applying with the test off sends nothing.
    EXPECT_EQ(sender.Frames().size(), 1u);
}

TEST_F(LoadTestFixture, IntervalZeroSendsOneCountdownThenRandomFramesUntilStopped) {
    target = 7;
    test.SetSettings({true, 0, 1, 0, 12});
    test.Apply();
    // Random frames may already be arriving on the timer thread, so only the count-down frames can
    // be compared exactly here.
    EXPECT_EQ(CountdownValues(), std::vector<uint16_t>{12});
    EXPECT_FALSE(intervalTimer.IsEnabled());  // the service refuses period 0
    EXPECT_TRUE(pauseTimer.IsEnabled());
    // Six frames are the one count-down frame and at least five random ones.
    EXPECT_TRUE(sender.WaitUntil([](const auto& frames) { return frames.size() >= 6; }));
    test.Stop();
    EXPECT_FALSE(pauseTimer.IsEnabled());
    const auto frames = sender.Frames();
    EXPECT_EQ(CountdownValues(), std::vector<uint16_t>{12});
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_FALSE(frames[i].toTarget);
        EXPECT_NE(frames[i].address, 7);
        EXPECT_EQ(frames[i].command, CmdDisplayRed);
    }
}

// A negative period (pasted into the dialog) or one beyond the service's range leaves its
// timer stopped, as 0 does: no test that would first tick after weeks shows as running.
TEST_F(LoadTestFixture, PeriodsOutsideTheServicesRangeLeaveTheirTimerStopped) {
    struct Case {
        int32_t intervalMs;
        int32_t pauseMs;
        bool intervalRuns;
        bool pauseRuns;
    };
    constexpr int32_t TooLong = Never + 1;
    const Case cases[] = {
        {-1, Never, false, true},  // as interval 0: the pauses go on
        {Never, -1, true, false},  // as pause 0: only count-down frames
        {-1, -1, false, false},           {INT32_MIN, INT32_MAX, false, false},
        {TooLong, TooLong, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.intervalMs << ", pause " << c.pauseMs);
        sender.Clear();
        // The scheduler is shared by all cases. Without a count of 0, the second case would carry
        // on below 9 instead of loading the start value again.
        test.SetCountdown(0);
        test.SetSettings({true, c.intervalMs, c.pauseMs, 0, 9});
        test.Apply();
        EXPECT_EQ(CountdownValues(), std::vector<uint16_t>{9});  // the apply's own tick
        EXPECT_EQ(intervalTimer.IsEnabled(), c.intervalRuns);
        EXPECT_EQ(pauseTimer.IsEnabled(), c.pauseRuns);
        // IsRunning follows the interval timer alone: with interval -1 it is false although the
        // pause timer runs.
        EXPECT_EQ(test.IsRunning(), c.intervalRuns);
        test.Stop();
    }
}

TEST_F(LoadTestFixture, RunsOnTheTimerThread) {
    target = 3;
    test.SetSettings({true, 20, 2, 1, 10});
    test.Apply();
    auto countdowns = [](const std::vector<SentFrame>& frames) {
        return std::count_if(frames.begin(), frames.end(), [](auto& f) { return f.toTarget; });
    };
    // The first frame comes at once and the next three at 20 ms steps, so this takes about 60 ms
    // if the timer keeps up.
    EXPECT_TRUE(sender.WaitUntil([&](const auto& frames) { return countdowns(frames) >= 4; }));
    test.Stop();
    const auto values = CountdownValues();
    ASSERT_GE(values.size(), 4u);
    // Only the first four are compared, because further ticks may come between the wait and the
    // stop.
    EXPECT_EQ(std::vector<uint16_t>(values.begin(), values.begin() + 4),
              (std::vector<uint16_t>{10, 9, 8, 7}));
    for (const SentFrame& f : sender.Frames()) {
        EXPECT_EQ(f.command, CmdDisplayGreen);
        // The target rule concerns the random frames; count-down frames are meant for the target.
        if (!f.toTarget) {
            EXPECT_NE(f.address, 3);
        }
    }
}

TEST_F(LoadTestFixture, DestructorStopsAndUnbindsTheTimers) {
    {
        LoadTestScheduler t(
            intervalTimer, pauseTimer, sender, [] { return uint8_t{1}; }, 1);
        t.SetSettings({true, Never, Never, 0, 88});
        t.Apply();
        ASSERT_TRUE(intervalTimer.IsEnabled());
    }
    EXPECT_FALSE(intervalTimer.IsEnabled());
    EXPECT_FALSE(pauseTimer.IsEnabled());
    // The timers outlive the scheduler, so a callback left in place would call into a destroyed
    // object at the next tick.
    EXPECT_FALSE(intervalTimer.OnTick);
    EXPECT_FALSE(pauseTimer.OnTick);
}

// What the schedule promises by a given moment, worked out by hand from the tick times.
TEST(ScheduledFrames, CountsTheTicksDueByThen) {
    struct Case {
        int32_t interval, pause;
        int64_t elapsedMs;
        uint64_t frames;
    };
    const Case cases[] = {
        // The defaults: the count-down at 0, pauses at 3, 6 … 999 (333 of them), the next
        // count-down at 1000; 334 frames an interval.
        {1000, 3, 0, 1},
        {1000, 3, 2, 1},
        {1000, 3, 3, 2},
        {1000, 3, 999, 334},
        {1000, 3, 1000, 335},
        {1000, 3, 60000, 60 * 334 + 1},
        // A pause that divides the interval: the tick due with the count-down is not sent
        // (pauses at 250, 500, 750; 1000 is the next interval's).
        {1000, 250, 1000, 1 + 3 + 1},
        // A pause as long as the interval or longer: count-down frames only.
        {100, 100, 1000, 11},
        {100, 500, 1000, 11},
        // No pause: count-down frames only; no interval: one count-down, then the pauses.
        {1000, 0, 5500, 6},
        {0, 3, 30, 11},
        {0, 0, 5000, 1},
        {-5, -1, 5000, 1},
        // Before the start, nothing.
        {1000, 3, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << "/" << c.pause << " at " << c.elapsedMs);
        const LoadTestSettings settings{true, c.interval, c.pause, 0, 88};
        EXPECT_EQ(ScheduledFrames(settings, std::chrono::milliseconds(c.elapsedMs)), c.frames);
    }
}

}  // namespace
}  // namespace dln7w
