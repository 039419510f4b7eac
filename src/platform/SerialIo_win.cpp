// What the system's error codes of a failed read or write say, in the project's words.

#include "platform/SerialIo.h"

#include <windows.h>

namespace dln7w {

IoOutcome IoOutcomeOfSystemError(int error) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_SUCCESS:
            return IoOutcome::Completed;
        case ERROR_IO_PENDING:
        case ERROR_IO_INCOMPLETE:
            return IoOutcome::Pending;
        case ERROR_OPERATION_ABORTED:
            return IoOutcome::Aborted;
        // The driver's time-out ended it as an error (some drivers do so instead of ending a
        // write short).
        case ERROR_SEM_TIMEOUT:
        case ERROR_TIMEOUT:
            return IoOutcome::TimedOut;
        // Unplugged adapters answer with any of these, depending on the driver.
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_INVALID_HANDLE:
        case ERROR_IO_DEVICE:
        case ERROR_BROKEN_PIPE:
        case ERROR_HANDLE_EOF:
            return IoOutcome::DeviceLost;
        default:
            return IoOutcome::Failed;
    }
}

}  // namespace dln7w
