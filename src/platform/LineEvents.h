#pragma once
// The bits a line reports: events (EV_*), modem-line states (MS_*) and line errors (CE_*).
// Their values are fixed: the console's handlers and logs speak in them.

#include <cstdint>

namespace dln7w {

inline constexpr uint32_t EV_RXCHAR = 0x1, EV_RXFLAG = 0x2, EV_TXEMPTY = 0x4, EV_CTS = 0x8,
                          EV_DSR = 0x10, EV_RLSD = 0x20, EV_BREAK = 0x40, EV_ERR = 0x80,
                          EV_RING = 0x100, EV_PERR = 0x200, EV_RX80FULL = 0x400;
inline constexpr uint32_t MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;
// Line errors, reported with EV_ERR.
inline constexpr uint32_t CE_RXOVER = 0x1, CE_OVERRUN = 0x2, CE_RXPARITY = 0x4, CE_FRAME = 0x8,
                          CE_BREAK = 0x10;

// The line events a set of modem-status bits stands for (MS_CTS_ON gives EV_CTS, …).
uint32_t ModemStatusEvents(uint32_t status);

}  // namespace dln7w
