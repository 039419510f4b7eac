#include <sys/ioctl.h>

#include <utility>

#include "platform/LineEvents_linux.h"

namespace dln7w {

ModemLines ModemLinesOf(int bits) {
    constexpr std::pair<int, ModemLine> Lines[] = {
        {TIOCM_CTS, ModemLine::Cts},
        {TIOCM_DSR, ModemLine::Dsr},
        {TIOCM_RI, ModemLine::Ring},
        {TIOCM_CD, ModemLine::Carrier},
    };
    ModemLines lines;
    for (const auto& [bit, line] : Lines) {
        if (bits & bit)
            lines |= line;
    }
    return lines;
}

LineEvents CounterEvents(const serial_icounter_struct& before, const serial_icounter_struct& now,
                         LineErrors& errors) {
    // Each row fills either `event` or `error` and leaves the other empty, so the loop can add
    // both without asking which kind it has.
    struct Meaning {
        int serial_icounter_struct::*counter;
        LineEvents event;
        LineErrors error;
    };
    static constexpr Meaning Meanings[] = {
        {&serial_icounter_struct::cts, LineEvent::CtsChange, {}},
        {&serial_icounter_struct::dsr, LineEvent::DsrChange, {}},
        {&serial_icounter_struct::dcd, LineEvent::CarrierChange, {}},
        {&serial_icounter_struct::rng, LineEvent::Ring, {}},
        {&serial_icounter_struct::brk, LineEvent::Break, {}},
        {&serial_icounter_struct::frame, {}, LineError::Framing},
        {&serial_icounter_struct::parity, {}, LineError::Parity},
        {&serial_icounter_struct::overrun, {}, LineError::Overrun},
        {&serial_icounter_struct::buf_overrun, {}, LineError::InputOverflow},
    };
    LineEvents events;
    // Cleared first, so errors from an earlier call do not linger.
    errors = {};
    for (const Meaning& m : Meanings) {
        // Tested for difference, not growth, so a counter that wrapped round still counts. cts
        // going from 5 to 7 gives one CtsChange.
        if (before.*m.counter != now.*m.counter) {
            events |= m.event;
            errors |= m.error;
        }
    }
    if (!errors.Empty())
        events |= LineEvent::Error;
    return events;
}

}  // namespace dln7w
