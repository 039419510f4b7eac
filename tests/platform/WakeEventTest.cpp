/*
 * Pins the event as a latch: repeated signals merge into one, waiting leaves it set, and only
 * consuming clears it. A wait on two events reports which is set, preferring the first. The waits
 * use a timeout of 0, so they poll and never block the test.
 */
#include <gtest/gtest.h>

#include "platform/WakeEvent.h"

namespace dln7w {
namespace {

TEST(WakeEvent, StaysSignalledUntilConsumed) {
    WakeEvent event;
    EXPECT_FALSE(event.IsSignalled());
    EXPECT_FALSE(event.Consume());
    event.Signal();
    event.Signal();
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.IsSignalled()) << "looking does not consume";
    EXPECT_TRUE(event.Consume());  // both signals at once
    EXPECT_FALSE(event.IsSignalled());
    EXPECT_FALSE(event.Wait(0));
}

TEST(WakeEvent, WaitForEitherTellsWhichOne) {
    struct Case {
        const char* name;
        bool first;
        bool second;
        WakeWait result;
    };
    const Case cases[] = {
        {"neither", false, false, WakeWait::TimedOut},
        {"first", true, false, WakeWait::First},
        {"second", false, true, WakeWait::Second},
        {"both: the first wins", true, true, WakeWait::First},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New events for each row: the wait clears nothing, so a reused event would carry its
        // signal into the next row.
        WakeEvent first;
        WakeEvent second;
        if (c.first)
            first.Signal();
        if (c.second)
            second.Signal();
        EXPECT_EQ(WaitForEither(first, second, 0), c.result);
        EXPECT_EQ(first.IsSignalled(), c.first) << "the wait consumes nothing";
        EXPECT_EQ(second.IsSignalled(), c.second);
    }
}

}  // namespace
}  // namespace dln7w
