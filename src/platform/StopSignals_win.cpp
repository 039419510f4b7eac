#include "platform/StopSignals.h"

namespace dln7w {

// A windowed program gets no interrupt or hang-up signals; closing the window, or the
// session's end, reaches it as a window message.
StopSignals::StopSignals() = default;

int StopSignals::Take() {
    return 0;
}

}  // namespace dln7w
