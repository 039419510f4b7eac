// The serial ioctls' modem bits and line counters in the project's line flags.

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "platform/LineEvents_linux.h"

namespace dln7w {
namespace {

// Each of the four inputs is given alone before all are given together, so a swapped mapping fails
// under its own name and the last row shows that the flags add up instead of replacing one
// another.
TEST(LineEventsLinux, ModemBits) {
    struct Case {
        const char* name;
        int bits;
        ModemLines lines;
    };
    const Case cases[] = {
        {"none", 0, {}},
        {"cts", TIOCM_CTS, ModemLine::Cts},
        {"dsr", TIOCM_DSR, ModemLine::Dsr},
        {"ring", TIOCM_RI, ModemLine::Ring},
        {"carrier", TIOCM_CD, ModemLine::Carrier},
        // Outputs and the other bits are no status lines.
        {"rts, dtr, le, st, sr", TIOCM_RTS | TIOCM_DTR | TIOCM_LE | TIOCM_ST | TIOCM_SR, {}},
        {"all four inputs", TIOCM_CTS | TIOCM_DSR | TIOCM_RI | TIOCM_CD,
         ModemLine::Cts | ModemLine::Dsr | ModemLine::Ring | ModemLine::Carrier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModemLinesOf(c.bits), c.lines);
    }
}

TEST(LineEventsLinux, CountersThatMoved) {
    struct Case {
        const char* name;
        // The counter this row moves, as a pointer to member: the loop writes through it, so the
        // other counters of the structure stay at zero and cannot add events of their own.
        int serial_icounter_struct::*counter;
        LineEvents events;
        LineErrors errors;
    };
    const Case cases[] = {
        {"cts", &serial_icounter_struct::cts, LineEvent::CtsChange, {}},
        {"dsr", &serial_icounter_struct::dsr, LineEvent::DsrChange, {}},
        {"dcd", &serial_icounter_struct::dcd, LineEvent::CarrierChange, {}},
        {"ring", &serial_icounter_struct::rng, LineEvent::Ring, {}},
        {"break", &serial_icounter_struct::brk, LineEvent::Break, {}},
        {"frame", &serial_icounter_struct::frame, LineEvent::Error, LineError::Framing},
        {"parity", &serial_icounter_struct::parity, LineEvent::Error, LineError::Parity},
        {"overrun", &serial_icounter_struct::overrun, LineEvent::Error, LineError::Overrun},
        {"buffer overrun", &serial_icounter_struct::buf_overrun, LineEvent::Error,
         LineError::InputOverflow},
        // Bytes moving through are no event.
        {"rx", &serial_icounter_struct::rx, {}, {}},
        {"tx", &serial_icounter_struct::tx, {}, {}},
    };
    const serial_icounter_struct before{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serial_icounter_struct now{};
        // A step of 3 must still give a single flag: the result tells that a counter moved, not by
        // how much.
        now.*c.counter = 3;
        LineErrors errors = LineError::Parity;  // whatever was there is replaced
        EXPECT_EQ(CounterEvents(before, now, errors), c.events);
        EXPECT_EQ(errors, c.errors);
    }
    // Two equal snapshots mean that nothing moved, so neither set may gain a flag.
    LineErrors errors;
    EXPECT_TRUE(CounterEvents(before, before, errors).Empty());
    EXPECT_TRUE(errors.Empty());
    // Several at once: one Error event for both errors.
    serial_icounter_struct now{};
    now.frame = 1;
    now.overrun = 2;
    now.brk = 1;
    // Frame went from 0 to 1 and overrun from 0 to 2, yet the events hold just Break and Error.
    // Which errors they were can be read from the second set alone, where both must appear.
    EXPECT_EQ(CounterEvents(before, now, errors), LineEvent::Break | LineEvent::Error);
    EXPECT_EQ(errors, LineError::Framing | LineError::Overrun);
}

}  // namespace
}  // namespace dln7w
