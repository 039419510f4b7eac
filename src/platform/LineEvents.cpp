/*
 * Turns changed modem lines into their change events through a table. Bits cannot be copied
 * across, as the two enumerations number differently: 0x10 is Cts in one, DsrChange in the other.
 */
#include "platform/LineEvents.h"

#include <utility>

namespace dln7w {

LineEvents ModemLineEvents(ModemLines changed) {
    constexpr std::pair<ModemLine, LineEvent> Lines[] = {
        {ModemLine::Cts, LineEvent::CtsChange},
        {ModemLine::Dsr, LineEvent::DsrChange},
        {ModemLine::Ring, LineEvent::Ring},
        {ModemLine::Carrier, LineEvent::CarrierChange},
    };
    LineEvents events;
    for (const auto& [line, event] : Lines) {
        if (changed.Has(line))
            events |= event;
    }
    return events;
}

}  // namespace dln7w
