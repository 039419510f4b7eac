/*
 * Translates line settings into a termios and back, both ways through the same baud and byte-size
 * tables. Going out, the caller's termios is stripped to raw mode and cleared of old line options
 * before the requested ones are set. Coming back, the caller's settings are the starting point and
 * keep what the termios cannot tell.
 */
#include "platform/LineSettingsTermios_linux.h"

#include <array>
#include <utility>

namespace dln7w {

namespace {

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

// The size flag of each byte size, from MinByteSize up.
constexpr std::array<tcflag_t, MaxByteSize - MinByteSize + 1> SizeFlags{CS5, CS6, CS7, CS8};

// The flags each parity sets (CMSPAR with PARODD is mark, without it space).
tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
        case Parity::None:
            break;
    }
    return 0;
}

// PARODD and CMSPAR count for nothing without PARENB, so that flag decides first; PARENB with
// CMSPAR alone reads as space.
Parity ParityOf(tcflag_t cflag) {
    const bool odd = (cflag & PARODD) != 0;
    if ((cflag & PARENB) == 0)
        return Parity::None;
    if ((cflag & CMSPAR) != 0)
        return odd ? Parity::Mark : Parity::Space;
    return odd ? Parity::Odd : Parity::Even;
}

bool FindSpeed(uint32_t rate, speed_t& speed) {
    for (const auto& [known, code] : BaudTable) {
        if (known == rate) {
            speed = code;
            return true;
        }
    }
    return false;
}

}  // namespace

TermiosSettings ToTermios(const LineSettings& s, const termios& base) {
    TermiosSettings out;
    termios t = base;
    // Has to come before the settings are applied: it clears IXON and PARENB and forces CS8, which
    // would undo them.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    t.c_cflag &= ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    speed_t speed = 0;
    // Returning here leaves Valid false and Tio zeroed; nothing of `t` gets out.
    if (!FindSpeed(s.BaudRate, speed) || !IsExpressible(s))
        return out;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // CSIZE is a field of several bits, so it is emptied before the new size goes in: 7-bit bytes
    // take index 7 - 5 = 2, CS7.
    t.c_cflag = (t.c_cflag & ~CSIZE) | SizeFlags[s.ByteSize - MinByteSize];
    t.c_cflag |= ParityFlags(s.Parity);
    if (s.Parity != Parity::None && s.CheckParity)
        t.c_iflag |= INPCK;
    // CSTOPB gives 1.5 stop bits with 5-bit bytes and 2 otherwise.
    if (s.StopBits != StopBits::One)
        t.c_cflag |= CSTOPB;
    if (s.XonXoffOutput)
        t.c_iflag |= IXON;
    if (s.XonXoffInput)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = s.XonChar;
    t.c_cc[VSTOP] = s.XoffChar;
    // One flag covers both directions, so asking for either RTS handshake or CTS output flow turns
    // on both.
    if (s.Rts == RtsControl::Handshake || s.CtsOutputFlow)
        t.c_cflag |= CRTSCTS;
    out.Rs485 = s.Rts == RtsControl::Toggle;
    out.Tio = t;
    out.Valid = true;
    return out;
}

LineSettings FromTermios(const termios& tio, LineSettings s) {
    const speed_t speed = cfgetospeed(&tio);
    for (const auto& [rate, code] : BaudTable) {
        // A speed missing from the table leaves the caller's BaudRate as it was.
        if (code == speed)
            s.BaudRate = rate;
    }
    for (std::size_t i = 0; i < SizeFlags.size(); ++i) {
        // Compares the whole field: CS5 is zero on Linux, so no test of a single bit could find
        // it.
        if ((tio.c_cflag & CSIZE) == SizeFlags[i])
            s.ByteSize = static_cast<uint8_t>(MinByteSize + i);
    }
    s.Parity = ParityOf(tio.c_cflag);
    // Relies on ByteSize read just above, because CSTOPB alone does not tell 1.5 stop bits from 2.
    if ((tio.c_cflag & CSTOPB) == 0)
        s.StopBits = StopBits::One;
    else
        s.StopBits = s.ByteSize == MinByteSize ? StopBits::OneAndHalf : StopBits::Two;
    s.XonXoffOutput = (tio.c_iflag & IXON) != 0;
    s.XonXoffInput = (tio.c_iflag & IXOFF) != 0;
    // Without CRTSCTS only Handshake is replaced; Toggle has no flag here and stays.
    if ((tio.c_cflag & CRTSCTS) != 0)
        s.Rts = RtsControl::Handshake;
    else if (s.Rts == RtsControl::Handshake)
        s.Rts = RtsControl::Off;
    s.XonChar = tio.c_cc[VSTART];
    s.XoffChar = tio.c_cc[VSTOP];
    return s;
}

}  // namespace dln7w
