#pragma once
// LineSettings and the system's device-control block (DCB), both ways, without touching a
// device. Windows only: used by the serial port layer and its table test.

#include <windows.h>

#include "platform/LineSettings.h"

namespace dln7w {

// What translating LineSettings gave.
struct DcbSettings {
    bool Valid = false;  // false: the settings ask for a frame no UART sends
    DCB Dcb{};
};

// Pure: the settings applied over `base` (the port's current block) in binary mode, errors
// not aborting I/O, no character replacement or stripping.
DcbSettings ToDcb(const LineSettings& settings, const DCB& base);
// Pure: `settings` with the fields the block describes read back from `dcb`.
LineSettings FromDcb(const DCB& dcb, LineSettings settings);

}  // namespace dln7w
