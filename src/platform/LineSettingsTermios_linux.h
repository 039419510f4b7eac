#pragma once
// LineSettings and termios, both ways, without touching a device. Linux only: used by the
// serial port layer and its table test, never by portable code.

#include <termios.h>

#include "platform/LineSettings.h"

namespace dln7w {

// What translating LineSettings gave: the termios to set, and whether RTS toggle (RS-485) is
// asked for.
struct TermiosSettings {
    bool Valid = false;  // false: the settings ask for something no termios can express
    termios Tio{};
    bool Rs485 = false;
};

// Pure: the settings applied over `base` (the port's current termios) in raw mode with
// CLOCAL | CREAD | HUPCL and VMIN = VTIME = 0.
TermiosSettings ToTermios(const LineSettings& settings, const termios& base);
// Pure: `settings` with the fields termios describes read back from `tio`.
LineSettings FromTermios(const termios& tio, LineSettings settings);

}  // namespace dln7w
