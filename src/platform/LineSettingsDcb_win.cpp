#include "platform/LineSettingsDcb_win.h"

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

}  // namespace

// The enumerations hold the block's own codes: parity NOPARITY..SPACEPARITY, stop bits
// ONESTOPBIT..TWOSTOPBITS.
static_assert(static_cast<BYTE>(Parity::Space) == SPACEPARITY);
static_assert(static_cast<BYTE>(StopBits::Two) == TWOSTOPBITS);

DcbSettings ToDcb(const LineSettings& s, const DCB& base) {
    DcbSettings out;
    if (!IsExpressible(s))
        return out;
    DCB& d = out.Dcb;
    d = base;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = s.BaudRate;
    d.ByteSize = s.ByteSize;
    d.Parity = static_cast<BYTE>(s.Parity);
    d.StopBits = static_cast<BYTE>(s.StopBits);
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
    if (d.Parity <= SPACEPARITY)
        s.Parity = static_cast<Parity>(d.Parity);
    if (d.StopBits <= TWOSTOPBITS)
        s.StopBits = static_cast<StopBits>(d.StopBits);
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
