// What the system's error codes of a failed read or write say, in the project's words.

#include <cerrno>

#include "platform/SerialIo.h"

namespace dln7w {

IoOutcome IoOutcomeOfSystemError(int error) {
    switch (error) {
        case EIO:
        case ENXIO:
        case ENODEV:
            return IoOutcome::DeviceLost;
        case EAGAIN:
            return IoOutcome::Pending;
        case ECANCELED:
            return IoOutcome::Aborted;
        default:
            return IoOutcome::Failed;
    }
}

}  // namespace dln7w
