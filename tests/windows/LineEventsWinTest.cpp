// The system's modem status and line error bits in the project's line flags.

#include <gtest/gtest.h>

#include "platform/LineEvents_win.h"

namespace dln7w {
namespace {

// Each row compares the whole returned set, so a line reported in excess fails the row just as a
// missing one does. The four MS_ bits fill the high nibble: the last row passes 0xF0 and expects
// all four lines, while 0x0F must give none.
TEST(LineEventsWin, ModemStatusBits) {
    struct Case {
        const char* name;
        DWORD status;
        ModemLines lines;
    };
    const Case cases[] = {
        {"none", 0, {}},
        {"cts", MS_CTS_ON, ModemLine::Cts},
        {"dsr", MS_DSR_ON, ModemLine::Dsr},
        {"ring", MS_RING_ON, ModemLine::Ring},
        {"carrier", MS_RLSD_ON, ModemLine::Carrier},
        {"the low nibble holds no line", 0x0F, {}},
        {"all four", MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON,
         ModemLine::Cts | ModemLine::Dsr | ModemLine::Ring | ModemLine::Carrier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModemLinesOf(c.status), c.lines);
    }
}

// CommErrorEvents answers in two ways: the events are returned, the kinds of error go out through
// the second argument. Several errors share one Error event: break, framing and overrun together
// return Break and Error, with Framing and Overrun in the set.
TEST(LineEventsWin, CommErrorBits) {
    struct Case {
        const char* name;
        DWORD bits;
        LineEvents events;
        LineErrors errors;
    };
    const Case cases[] = {
        {"none", 0, {}, {}},
        {"break", CE_BREAK, LineEvent::Break, {}},
        {"frame", CE_FRAME, LineEvent::Error, LineError::Framing},
        {"parity", CE_RXPARITY, LineEvent::Error, LineError::Parity},
        {"overrun", CE_OVERRUN, LineEvent::Error, LineError::Overrun},
        {"input overflow", CE_RXOVER, LineEvent::Error, LineError::InputOverflow},
        {"break and two errors", CE_BREAK | CE_FRAME | CE_OVERRUN,
         LineEvent::Break | LineEvent::Error, LineError::Framing | LineError::Overrun},
        {"output full is no line error", CE_TXFULL, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the rows that expect no errors, a function that only added bits would leave Parity
        // behind and fail.
        LineErrors errors = LineError::Parity;  // whatever was there is replaced
        EXPECT_EQ(CommErrorEvents(c.bits, errors), c.events);
        EXPECT_EQ(errors, c.errors);
    }
}

}  // namespace
}  // namespace dln7w
