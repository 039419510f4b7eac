// The decisions of the port's read and write loops, fed with what the system's calls can
// return, without a device: what is waited for, what is counted, what is reported.

#include <gtest/gtest.h>

#include <vector>

#include "platform/SerialIo.h"

namespace dln7w {
namespace {

using O = IoOutcome;
using A = IoAction;

// One call's return, and what the loop is told to do next.
struct Turn {
    bool ended;  // false: the call that issues the operation; true: the end of one under way
    IoOutcome outcome;
    std::size_t bytes;
    IoAction action;
    std::size_t taken = 0;  // with Take
    std::size_t left = 0;   // with Take
};

struct Case {
    const char* name;
    std::vector<Turn> turns;  // every operation asks for 5 bytes
};

constexpr bool Issue = false;
constexpr bool End = true;

TEST(IoOperation, DecidesFromWhatTheCallsReturned) {
    const Case cases[] = {
        {"completes at once", {{Issue, O::Completed, 5, A::Take, 5, 0}}},
        {"short write at once: the rest goes on", {{Issue, O::Completed, 3, A::Take, 3, 2}}},
        // A count beyond the asked cannot be this operation's.
        {"count beyond the asked", {{Issue, O::Completed, 9, A::Take, 5, 0}}},
        {"pending, then done",
         {{Issue, O::Pending, 0, A::Wait},
          {End, O::Pending, 0, A::Wait},  // looked at before it ended: wait on
          {End, O::Completed, 5, A::Take, 5, 0}}},
        {"pending, then short",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::Completed, 2, A::Take, 2, 3}}},
        // A cancel (the loop's own time limit, a purge) keeps what came before it.
        {"pending, then aborted after 2 bytes",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::Aborted, 2, A::Take, 2, 3}}},
        {"pending, then aborted with nothing",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::Aborted, 0, A::Take, 0, 5}}},
        // A driver that ends a write at its time-out with an error has still sent these.
        {"pending, then timed out after 3 bytes",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::TimedOut, 3, A::Take, 3, 2}}},
        {"timed out at once, then completes",
         {{Issue, O::TimedOut, 4, A::Retry}, {Issue, O::Completed, 5, A::Take, 5, 0}}},
        {"pending, then the device is lost",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::DeviceLost, 0, A::ReportLost}}},
        {"pending, then failed",
         {{Issue, O::Pending, 0, A::Wait}, {End, O::Failed, 0, A::ReportFailure}}},
        // An operation that never started is never waited for, nor its stale count taken.
        {"device lost at once",
         {{Issue, O::DeviceLost, 7, A::ReportLost}, {End, O::Completed, 7, A::ReportFailure}}},
        {"failed at once",
         {{Issue, O::Failed, 3, A::ReportFailure}, {End, O::Completed, 3, A::ReportFailure}}},
        {"aborted at once, then completes",
         {{Issue, O::Aborted, 4, A::Retry}, {Issue, O::Completed, 5, A::Take, 5, 0}}},
        {"issued again while one is under way",
         {{Issue, O::Pending, 0, A::Wait},
          {Issue, O::Completed, 5, A::ReportFailure},
          {End, O::Completed, 1, A::Take, 1, 4}}},
        {"ended twice",
         {{Issue, O::Pending, 0, A::Wait},
          {End, O::Completed, 5, A::Take, 5, 0},
          {End, O::Completed, 5, A::ReportFailure}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IoOperation op;
        for (std::size_t i = 0; i < c.turns.size(); ++i) {
            SCOPED_TRACE(i);
            const Turn& t = c.turns[i];
            const IoStep step =
                t.ended ? op.Ended(t.outcome, t.bytes) : op.Issued(5, t.outcome, t.bytes);
            EXPECT_EQ(step.Action, t.action);
            // A refused second issue leaves the first one under way (the next turn shows it).
            if (t.action != A::ReportFailure) {
                EXPECT_EQ(op.InFlight(), t.action == A::Wait);
            }
            if (t.action == A::Take) {
                EXPECT_EQ(step.Bytes, t.taken);
                EXPECT_EQ(step.Left, t.left);
            }
        }
    }
}

// A port that refuses every operation at once has failed; one that refuses now and then
// (a line error the driver aborts on until it is cleared) goes on.
TEST(IoOperation, RefusedEveryTimeIsAFailure) {
    IoOperation op;
    for (int i = 1; i < IoOperation::MaxRefusalsInARow; ++i)
        ASSERT_EQ(op.Issued(5, O::Aborted).Action, A::Retry) << i;
    EXPECT_EQ(op.Issued(5, O::Aborted).Action, A::ReportFailure);

    IoOperation sometimes;
    for (int i = 0; i < 3 * IoOperation::MaxRefusalsInARow; ++i) {
        ASSERT_EQ(sometimes.Issued(5, O::Aborted).Action, A::Retry) << i;
        ASSERT_EQ(sometimes.Issued(5, O::Completed, 5).Action, A::Take) << i;
    }
}

// A cancel the driver never completes: the operation is given up, and with it the port.
TEST(IoOperation, AnOperationGivenUpIsAFailure) {
    IoOperation op;
    ASSERT_EQ(op.Issued(5, O::Pending).Action, A::Wait);
    EXPECT_EQ(op.Abandoned().Action, A::ReportFailure);
    EXPECT_FALSE(op.InFlight());
    // Nothing of it is ever counted.
    EXPECT_EQ(op.Ended(O::Completed, 5).Action, A::ReportFailure);
}

}  // namespace
}  // namespace dln7w
