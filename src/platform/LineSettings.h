#pragma once
// The settings of a serial line as the console keeps them, and the controls an owner may
// apply to an open line. Portable: the platform layer translates them for the device.

#include <cstdint>

namespace dln7w {

// In order, so that a value past the last is refused by a range check; each system's file
// translates them one by one.
enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
// The console's flow-control choices; each sets RTS control and the XON/XOFF flags together.
enum class FlowControl : uint8_t { None = 0, RtsHandshake = 1, RtsToggle = 2, XonXoff = 3 };
// What the driver does with RTS: held low, held high, raised while input has room, or raised
// only while sending (RS-485 transceivers).
enum class RtsControl : uint8_t { Off = 0, On = 1, Handshake = 2, Toggle = 3 };
// What the driver does with DTR: held low, held high, or raised while input has room.
enum class DtrControl : uint8_t { Off = 0, On = 1, Handshake = 2 };

inline constexpr uint8_t MinByteSize = 5;
inline constexpr uint8_t MaxByteSize = 8;

struct LineSettings {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = MaxByteSize;  // data bits, MinByteSize..MaxByteSize
    ::dln7w::Parity Parity = ::dln7w::Parity::None;
    ::dln7w::StopBits StopBits = ::dln7w::StopBits::One;
    bool CheckParity = false;    // received bytes with a parity error are flagged
    bool CtsOutputFlow = false;  // output waits while CTS is low
    bool XonXoffOutput = false;  // output stops at XOFF from the peer and resumes at XON
    bool XonXoffInput = false;   // XOFF and XON go to the peer as input fills and drains
    RtsControl Rts = RtsControl::Off;
    DtrControl Dtr = DtrControl::Off;
    uint8_t XonChar = 0x11;   // DC1
    uint8_t XoffChar = 0x13;  // DC3
    uint8_t EventChar = 0;    // its arrival is a line event
};

// Whether a UART can send this frame shape at all, at a speed other than 0: 1.5 stop bits
// exist only with 5-bit bytes, and 5-bit bytes never take 2. Whether the device supports the
// speed is the platform's to tell.
bool IsExpressible(const LineSettings& s);

// One action on the lines of an open port.
enum class LineControl : uint8_t {
    SetXoff = 1,  // stop sending, as if XOFF had come
    SetXon = 2,   // resume sending
    SetRts = 3,
    ClearRts = 4,
    SetDtr = 5,
    ClearDtr = 6,
    SetBreak = 8,  // hold the line in the break state
    ClearBreak = 9,
};

}  // namespace dln7w
