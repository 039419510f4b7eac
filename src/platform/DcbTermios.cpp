// The device-control record and termios, both ways, without touching a device.

#include <array>
#include <utility>

#include "platform/SerialPort.h"

namespace dln7w {

namespace {

// Searched by rate in DcbToTermios and by code in TermiosToDcb, so a rate missing here cannot be
// set or reported.
constexpr std::array<std::pair<uint32_t, speed_t>, 30> BaudTable{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Indexed by data bits minus 5: 8 bits pick entry 3, CS8.
constexpr std::array<tcflag_t, 4> SizeFlags{CS5, CS6, CS7, CS8};

uint32_t RtsControl(const DCB& dcb) {
    return (dcb.Flags & DcbRtsControlMask) >> DcbRtsControlShift;
}

}  // namespace

// Valid is set only at the very end, so both early returns hand back the default-made result. Bits
// of `base` that nothing here touches carry over.
TermiosSettings DcbToTermios(const DCB& dcb, const termios& base) {
    TermiosSettings out;
    termios t = base;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    // cfmakeraw leaves stop bits, hardware flow control and several other flags as they were in
    // `base`; clearing them lets the code below only add what the record asks for.
    t.c_cflag &= ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With both at zero a read returns at once with whatever is queued, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    speed_t speed = 0;
    bool speedFound = false;
    for (const auto& [rate, code] : BaudTable) {
        if (rate == dcb.BaudRate) {
            speed = code;
            speedFound = true;
        }
    }
    // The byte size check also keeps the SizeFlags index below within 0 to 3.
    if (!speedFound || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 4 || dcb.StopBits > 2) {
        return out;
    }
    // As on the original platform: 1.5 stop bits only with 5-bit bytes, 2 never with them.
    const bool fiveBits = dcb.ByteSize == 5;
    if ((dcb.StopBits == 1 && !fiveBits) || (dcb.StopBits == 2 && fiveBits))
        return out;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cflag = (t.c_cflag & ~CSIZE) | SizeFlags[dcb.ByteSize - 5];
    // 1 is odd, 2 even, 3 mark, 4 space; CMSPAR turns odd into mark and even into space.
    switch (dcb.Parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (dcb.Parity != 0 && (dcb.Flags & DcbParity) != 0)
        t.c_iflag |= INPCK;
    // On Linux CSTOPB gives 1.5 stop bits with 5-bit bytes and 2 otherwise.
    if (dcb.StopBits != 0)
        t.c_cflag |= CSTOPB;
    if ((dcb.Flags & DcbOutX) != 0)
        t.c_iflag |= IXON;
    if ((dcb.Flags & DcbInX) != 0)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // CRTSCTS switches both directions together, so a request for either one enables both.
    if (RtsControl(dcb) == RtsControlHandshake || (dcb.Flags & DcbOutxCtsFlow) != 0) {
        t.c_cflag |= CRTSCTS;
    }
    // termios has no flag for toggling RTS around a transmission, so that request travels beside
    // the settings.
    out.Rs485 = RtsControl(dcb) == RtsControlToggle;
    out.Tio = t;
    out.Valid = true;
    return out;
}

// `dcb` comes in as the caller's record, and what termios cannot express keeps its value there. An
// unlisted speed likewise leaves BaudRate alone.
DCB TermiosToDcb(const termios& tio, DCB dcb) {
    const speed_t speed = cfgetospeed(&tio);
    for (const auto& [rate, code] : BaudTable) {
        if (code == speed)
            dcb.BaudRate = rate;
    }
    for (std::size_t i = 0; i < SizeFlags.size(); ++i) {
        if ((tio.c_cflag & CSIZE) == SizeFlags[i])
            dcb.ByteSize = static_cast<uint8_t>(5 + i);
    }
    if ((tio.c_cflag & PARENB) == 0) {
        dcb.Parity = 0;
    } else if ((tio.c_cflag & CMSPAR) != 0) {
        dcb.Parity = (tio.c_cflag & PARODD) != 0 ? 3 : 4;
    } else {
        dcb.Parity = (tio.c_cflag & PARODD) != 0 ? 1 : 2;
    }
    // Needs the ByteSize set above: CSTOPB reads back as 1 (1.5 stop bits) with 5-bit bytes and as
    // 2 with longer ones.
    dcb.StopBits = (tio.c_cflag & CSTOPB) == 0 ? 0 : (dcb.ByteSize == 5 ? 1 : 2);
    dcb.Flags &= ~(DcbOutX | DcbInX);
    if ((tio.c_iflag & IXON) != 0)
        dcb.Flags |= DcbOutX;
    if ((tio.c_iflag & IXOFF) != 0)
        dcb.Flags |= DcbInX;
    const uint32_t rts = RtsControl(dcb);
    // Without CRTSCTS only a handshake setting is contradicted and reset to zero; other RTS modes,
    // toggle among them, stay because termios says nothing about them.
    if ((tio.c_cflag & CRTSCTS) != 0) {
        dcb.Flags = (dcb.Flags & ~DcbRtsControlMask) | (RtsControlHandshake << DcbRtsControlShift);
    } else if (rts == RtsControlHandshake) {
        dcb.Flags &= ~DcbRtsControlMask;
    }
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    return dcb;
}

}  // namespace dln7w
