#pragma once
// The line's modem lines and counters as the serial ioctls give them, in the project's line
// flags. Linux only: used by the serial port layer and its table test.

#include <linux/serial.h>

#include "platform/LineEvents.h"

namespace dln7w {

// The modem status lines on in `bits` (TIOCM_* bits, as TIOCMGET gives them).
ModemLines ModemLinesOf(int bits);

// What the line counters (TIOCGICOUNT) moved between two readings: the events, with the line
// errors apart in `errors` (and LineEvent::Error among the events when there are any). A
// counter that moved at all counts, however far: pulses shorter than the polling are caught.
LineEvents CounterEvents(const serial_icounter_struct& before, const serial_icounter_struct& now,
                         LineErrors& errors);

}  // namespace dln7w
