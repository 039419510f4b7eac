// The system's error codes of a failed ReadFile or WriteFile (or of GetOverlappedResult),
// through the port code's mapping, to what the read and write loops do.

#include <gtest/gtest.h>

#include "platform/SerialIo.h"

// After the platform headers: its EV_*, MS_* and CE_* macros would hide their names.
#include <windows.h>

namespace dln7w {
namespace {

TEST(IoOutcomeOfSystemError, FailedAtOnceIsReportedAsWhatItIs) {
    struct Case {
        const char* name;
        DWORD error;
        IoOutcome outcome;
        IoAction action;  // of an operation issued and refused with it
    };
    const Case cases[] = {
        {"pending", ERROR_IO_PENDING, IoOutcome::Pending, IoAction::Wait},
        {"device removed", ERROR_DEVICE_REMOVED, IoOutcome::DeviceLost, IoAction::ReportLost},
        {"not connected", ERROR_DEVICE_NOT_CONNECTED, IoOutcome::DeviceLost, IoAction::ReportLost},
        {"bad handle", ERROR_INVALID_HANDLE, IoOutcome::DeviceLost, IoAction::ReportLost},
        {"access denied", ERROR_ACCESS_DENIED, IoOutcome::DeviceLost, IoAction::ReportLost},
        {"general failure", ERROR_GEN_FAILURE, IoOutcome::DeviceLost, IoAction::ReportLost},
        {"operation aborted", ERROR_OPERATION_ABORTED, IoOutcome::Aborted, IoAction::Retry},
        {"semaphore time-out", ERROR_SEM_TIMEOUT, IoOutcome::TimedOut, IoAction::Retry},
        {"time-out", ERROR_TIMEOUT, IoOutcome::TimedOut, IoAction::Retry},
        {"other", ERROR_INVALID_PARAMETER, IoOutcome::Failed, IoAction::ReportFailure},
        {"not enough memory", ERROR_NOT_ENOUGH_MEMORY, IoOutcome::Failed, IoAction::ReportFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IoOutcome outcome = IoOutcomeOfSystemError(static_cast<int>(c.error));
        EXPECT_EQ(outcome, c.outcome);
        IoOperation op;
        EXPECT_EQ(op.Issued(5, outcome).Action, c.action);
        EXPECT_EQ(op.InFlight(), c.action == IoAction::Wait);
    }
}

// What GetOverlappedResult says of an operation under way.
TEST(IoOutcomeOfSystemError, OperationUnderWay) {
    IoOperation op;
    ASSERT_EQ(op.Issued(5, IoOutcomeOfSystemError(ERROR_IO_PENDING)).Action, IoAction::Wait);
    // Not ended yet, asked without waiting.
    EXPECT_EQ(op.Ended(IoOutcomeOfSystemError(ERROR_IO_INCOMPLETE), 0).Action, IoAction::Wait);
    // Cancelled (the loop's own limit, a purge) after 2 bytes: they count.
    const IoStep step = op.Ended(IoOutcomeOfSystemError(ERROR_OPERATION_ABORTED), 2);
    EXPECT_EQ(step.Action, IoAction::Take);
    EXPECT_EQ(step.Bytes, 2u);
    ASSERT_EQ(op.Issued(5, IoOutcomeOfSystemError(ERROR_IO_PENDING)).Action, IoAction::Wait);
    EXPECT_EQ(op.Ended(IoOutcomeOfSystemError(ERROR_DEVICE_REMOVED), 0).Action,
              IoAction::ReportLost);
}

// A driver that ends a write at its time-out with an error (STATUS_IO_TIMEOUT, which
// GetOverlappedResult gives as ERROR_SEM_TIMEOUT) instead of a short success: the 3 bytes it
// reports as sent count, the other 2 go on, and the port has not failed.
TEST(IoOutcomeOfSystemError, WriteEndedByATimeOutError) {
    IoOperation op;
    ASSERT_EQ(op.Issued(5, IoOutcomeOfSystemError(ERROR_IO_PENDING)).Action, IoAction::Wait);
    const IoStep step = op.Ended(IoOutcomeOfSystemError(ERROR_SEM_TIMEOUT), 3);
    EXPECT_EQ(step.Action, IoAction::Take);
    EXPECT_EQ(step.Bytes, 3u);
    EXPECT_EQ(step.Left, 2u);
}

}  // namespace
}  // namespace dln7w
