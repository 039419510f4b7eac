#pragma once
// The line's modem status and errors as the system's communications calls give them, in the
// project's line flags. Windows only: used by the serial port layer and its table test.

#include <windows.h>

#include "platform/LineEvents.h"

namespace dln7w {

// The modem status lines on in `status` (MS_*_ON bits, as GetCommModemStatus gives them).
ModemLines ModemLinesOf(DWORD status);

// What the error bits of ClearCommError (CE_*) tell: the events, with the line errors apart in
// `errors` (and LineEvent::Error among the events when there are any). A break is an event,
// not an error.
LineEvents CommErrorEvents(DWORD commErrors, LineErrors& errors);

}  // namespace dln7w
