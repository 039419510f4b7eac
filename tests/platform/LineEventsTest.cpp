// The project's line flags: sets of them, and the events a change of the modem lines gives.

#include <gtest/gtest.h>

#include "platform/LineEvents.h"

namespace dln7w {
namespace {

TEST(LineEvents, FlagSets) {
    const LineEvents none;
    EXPECT_TRUE(none.Empty());
    const LineEvents two = LineEvent::Break | LineEvent::TxEmpty;
    EXPECT_TRUE(two.Has(LineEvent::Break));
    EXPECT_TRUE(two.Has(LineEvent::TxEmpty));
    EXPECT_FALSE(two.Has(LineEvent::Error));
    EXPECT_EQ(two & LineEvent::Break, LineEvents(LineEvent::Break));
    EXPECT_EQ((two ^ LineEvent::Break), LineEvents(LineEvent::TxEmpty));
    LineEvents grown = LineEvent::Ring;
    grown |= two;
    EXPECT_EQ(grown, LineEvent::Ring | LineEvent::Break | LineEvent::TxEmpty);
}

// Each modem line gives its own change event, and nothing else does.
TEST(LineEvents, ModemLineChanges) {
    struct Case {
        const char* name;
        ModemLines changed;
        LineEvents events;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"cts", ModemLine::Cts, LineEvent::CtsChange},
        {"dsr", ModemLine::Dsr, LineEvent::DsrChange},
        {"ring", ModemLine::Ring, LineEvent::Ring},
        {"carrier", ModemLine::Carrier, LineEvent::CarrierChange},
        {"dsr and carrier", ModemLine::Dsr | ModemLine::Carrier,
         LineEvent::DsrChange | LineEvent::CarrierChange},
        {"all four", ModemLine::Cts | ModemLine::Dsr | ModemLine::Ring | ModemLine::Carrier,
         LineEvent::CtsChange | LineEvent::DsrChange | LineEvent::Ring | LineEvent::CarrierChange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModemLineEvents(c.changed), c.events);
    }
}

}  // namespace
}  // namespace dln7w
