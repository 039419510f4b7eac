// A load test's verdict from its figures.

#include <gtest/gtest.h>

#include "cli/LoadTestFigures.h"

namespace dln7w::cli {
namespace {

TEST(LoadTestFigures, HoldsOnlyWithTheScheduleSentAndNothingLost) {
    struct Case {
        const char* Name;
        LoadTestFigures Figures;
        bool Held;
    };
    // The figures read: sent, refused, scheduled, links lost. 995 of 1000 is 99.5 % and holds, 994
    // is 99.4 % and does not; a single refusal or lost link fails a full schedule, and an empty
    // schedule fails too.
    const Case cases[] = {
        {"all of the schedule", {20040, 0, 20040, 0, {}}, true},
        {"exactly 99.5 %", {995, 0, 1000, 0, {}}, true},
        {"just below", {994, 0, 1000, 0, {}}, false},
        {"more than scheduled (a tick due as the clock was read)", {1001, 0, 1000, 0, {}}, true},
        {"one frame refused", {1000, 1, 1000, 0, {}}, false},
        {"the link lost once", {1000, 0, 1000, 1, {}}, false},
        {"nothing scheduled", {0, 0, 0, 0, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Figures.Held(), c.Held);
    }
    // Share is a percentage, not a fraction: 995 * 100 / 1000.
    EXPECT_DOUBLE_EQ((LoadTestFigures{995, 0, 1000, 0, {}}.Share()), 99.5);
}

}  // namespace
}  // namespace dln7w::cli
