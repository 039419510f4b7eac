#include "platform/LineSettingsDcb_win.h"

#include <cstddef>
#include <utility>

namespace dln7w {

namespace {

DWORD RtsControlOf(RtsControl rts) {
    switch (rts) {
        case RtsControl::On:
            return RTS_CONTROL_ENABLE;
        case RtsControl::Handshake:
            return RTS_CONTROL_HANDSHAKE;
        case RtsControl::Toggle:
            return RTS_CONTROL_TOGGLE;
        case RtsControl::Off:
            break;
    }
    // A value outside the enumeration also ends here and holds RTS low.
    return RTS_CONTROL_DISABLE;
}

DWORD DtrControlOf(DtrControl dtr) {
    switch (dtr) {
        case DtrControl::On:
            return DTR_CONTROL_ENABLE;
        case DtrControl::Handshake:
            return DTR_CONTROL_HANDSHAKE;
        case DtrControl::Off:
            break;
    }
    return DTR_CONTROL_DISABLE;
}

constexpr std::pair<Parity, BYTE> Parities[] = {
    {Parity::None, NOPARITY},   {Parity::Odd, ODDPARITY},     {Parity::Even, EVENPARITY},
    {Parity::Mark, MARKPARITY}, {Parity::Space, SPACEPARITY},
};
constexpr std::pair<StopBits, BYTE> StopBitCodes[] = {
    {StopBits::One, ONESTOPBIT},
    {StopBits::OneAndHalf, ONE5STOPBITS},
    {StopBits::Two, TWOSTOPBITS},
};

// The block's code for `value`; `fallback` for a value the table does not hold.
template <typename Value, std::size_t N>
BYTE CodeOf(const std::pair<Value, BYTE> (&table)[N], Value value, BYTE fallback) {
    for (const auto& [ours, code] : table) {
        if (ours == value)
            return code;
    }
    return fallback;
}

// The value of the block's `code`; `current` for a code the table does not hold.
template <typename Value, std::size_t N>
Value ValueOf(const std::pair<Value, BYTE> (&table)[N], BYTE code, Value current) {
    for (const auto& [ours, theirs] : table) {
        if (theirs == code)
            return ours;
    }
    return current;
}

}  // namespace

DcbSettings ToDcb(const LineSettings& s, const DCB& base) {
    DcbSettings out;
    if (!IsExpressible(s))
        return out;
    DCB& d = out.Dcb;
    d = base;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = s.BaudRate;
    d.ByteSize = s.ByteSize;
    d.Parity = CodeOf(Parities, s.Parity, NOPARITY);
    d.StopBits = CodeOf(StopBitCodes, s.StopBits, ONESTOPBIT);
    d.fBinary = TRUE;
    d.fParity = s.CheckParity ? TRUE : FALSE;
    d.fOutxCtsFlow = s.CtsOutputFlow ? TRUE : FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = s.XonXoffOutput ? TRUE : FALSE;
    d.fInX = s.XonXoffInput ? TRUE : FALSE;
    // The reader sees every byte as it came, and a line error never stalls the port until
    // someone clears it.
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fAbortOnError = FALSE;
    d.fRtsControl = RtsControlOf(s.Rts);
    d.fDtrControl = DtrControlOf(s.Dtr);
    d.XonChar = static_cast<char>(s.XonChar);
    d.XoffChar = static_cast<char>(s.XoffChar);
    d.EvtChar = static_cast<char>(s.EventChar);
    out.Valid = true;
    return out;
}

LineSettings FromDcb(const DCB& d, LineSettings s) {
    s.BaudRate = d.BaudRate;
    if (d.ByteSize >= MinByteSize && d.ByteSize <= MaxByteSize)
        s.ByteSize = d.ByteSize;
    s.Parity = ValueOf(Parities, d.Parity, s.Parity);
    s.StopBits = ValueOf(StopBitCodes, d.StopBits, s.StopBits);
    s.CheckParity = d.fParity != 0;
    s.CtsOutputFlow = d.fOutxCtsFlow != 0;
    s.XonXoffOutput = d.fOutX != 0;
    s.XonXoffInput = d.fInX != 0;
    switch (d.fRtsControl) {
        case RTS_CONTROL_ENABLE:
            s.Rts = RtsControl::On;
            break;
        case RTS_CONTROL_HANDSHAKE:
            s.Rts = RtsControl::Handshake;
            break;
        case RTS_CONTROL_TOGGLE:
            s.Rts = RtsControl::Toggle;
            break;
        default:
            s.Rts = RtsControl::Off;
            break;
    }
    switch (d.fDtrControl) {
        case DTR_CONTROL_ENABLE:
            s.Dtr = DtrControl::On;
            break;
        case DTR_CONTROL_HANDSHAKE:
            s.Dtr = DtrControl::Handshake;
            break;
        default:
            s.Dtr = DtrControl::Off;
            break;
    }
    s.XonChar = static_cast<uint8_t>(d.XonChar);
    s.XoffChar = static_cast<uint8_t>(d.XoffChar);
    s.EventChar = static_cast<uint8_t>(d.EvtChar);
    return s;
}

}  // namespace dln7w
