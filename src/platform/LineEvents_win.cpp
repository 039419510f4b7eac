#include "platform/LineEvents_win.h"

#include <utility>

namespace dln7w {

ModemLines ModemLinesOf(DWORD status) {
    constexpr std::pair<DWORD, ModemLine> Lines[] = {
        {MS_CTS_ON, ModemLine::Cts},
        {MS_DSR_ON, ModemLine::Dsr},
        {MS_RING_ON, ModemLine::Ring},
        {MS_RLSD_ON, ModemLine::Carrier},
    };
    ModemLines lines;
    for (const auto& [bit, line] : Lines) {
        if (status & bit)
            lines |= line;
    }
    return lines;
}

LineEvents CommErrorEvents(DWORD commErrors, LineErrors& errors) {
    constexpr std::pair<DWORD, LineError> Errors[] = {
        {CE_RXOVER, LineError::InputOverflow},
        {CE_OVERRUN, LineError::Overrun},
        {CE_RXPARITY, LineError::Parity},
        {CE_FRAME, LineError::Framing},
    };
    errors = {};
    for (const auto& [bit, error] : Errors) {
        if (commErrors & bit)
            errors |= error;
    }
    LineEvents events;
    // Kept out of the table so that a break alone leaves `errors` empty and raises no Error.
    // CE_BREAK with CE_FRAME gives Break and Error, with Framing in `errors`.
    if (commErrors & CE_BREAK)
        events |= LineEvent::Break;
    if (!errors.Empty())
        events |= LineEvent::Error;
    return events;
}

}  // namespace dln7w
