/*
 * Checks how serial line settings are turned into termios and read back. Each row of a table goes
 * through ToTermios on top of a cooked-mode termios, and the speed, flags and read timing that
 * come out are compared with the row. The same termios then goes through FromTermios, which must
 * give back the rate, framing and XON/XOFF fields. Settings that cannot be expressed must be
 * reported as not valid, and their other results are not looked at.
 */
#include <gtest/gtest.h>

#include "platform/LineSettingsTermios_linux.h"

namespace dln7w {
namespace {

// Fields not named here keep the defaults of LineSettings, so rows built this way differ in rate
// and framing only.
LineSettings Line(uint32_t baud, uint8_t size, Parity parity, StopBits stop) {
    LineSettings s;
    s.BaudRate = baud;
    s.ByteSize = size;
    s.Parity = parity;
    s.StopBits = stop;
    return s;
}

// Works on its own copy, so one base such as `plain` can serve several rows without a change
// leaking into the next. The lambdas passed in capture nothing, which lets them convert to a
// function pointer.
LineSettings With(LineSettings s, void (*change)(LineSettings&)) {
    change(s);
    return s;
}

// Values outside the enumerations, as a careless caller could pass them.
constexpr auto ParityFive = static_cast<Parity>(5);
constexpr auto StopBitsThree = static_cast<StopBits>(3);

TEST(LineSettingsTermios, TranslatesEveryField) {
    struct Case {
        const char* name;
        LineSettings settings;
        bool valid;
        speed_t speed;
        tcflag_t cflagSet;    // must be set
        tcflag_t cflagClear;  // must be clear
        // Compared exactly over IXON, IXOFF and INPCK, so 0 here demands that all three are off;
        // the cflag pair above leaves bits named in neither mask unchecked.
        tcflag_t iflagSet;
        bool rs485;
    };
    const tcflag_t Always = CLOCAL | CREAD | HUPCL;
    const LineSettings even = Line(9600, 8, Parity::Even, StopBits::One);
    const LineSettings plain = Line(9600, 8, Parity::None, StopBits::One);
    // termios has one bit, CSTOPB, for longer stop bits, and the byte size decides its meaning:
    // 1.5 with CS5, 2 with the larger sizes. Hence 1.5 with 8 bits and 2 with 5 bits are refused.
    const Case cases[] = {
        {"panel line 19200 8N1", Line(19200, 8, Parity::None, StopBits::One), true, B19200,
         Always | CS8, PARENB | CSTOPB | CRTSCTS, 0, false},
        {"7E1", Line(9600, 7, Parity::Even, StopBits::One), true, B9600, Always | CS7 | PARENB,
         PARODD | CMSPAR, 0, false},
        {"odd", Line(9600, 8, Parity::Odd, StopBits::One), true, B9600, PARENB | PARODD, CMSPAR, 0,
         false},
        {"mark", Line(9600, 8, Parity::Mark, StopBits::One), true, B9600, PARENB | PARODD | CMSPAR,
         0, 0, false},
        {"space", Line(9600, 8, Parity::Space, StopBits::One), true, B9600, PARENB | CMSPAR, PARODD,
         0, false},
        {"parity check on", With(even, [](LineSettings& s) { s.CheckParity = true; }), true, B9600,
         PARENB, 0, INPCK, false},
        {"two stop bits", Line(115200, 8, Parity::None, StopBits::Two), true, B115200, CSTOPB, 0, 0,
         false},
        {"1.5 stop bits with 5-bit bytes", Line(1200, 5, Parity::None, StopBits::OneAndHalf), true,
         B1200, CS5 | CSTOPB, 0, 0, false},
        {"xon/xoff", With(plain, [](LineSettings& s) { s.XonXoffOutput = s.XonXoffInput = true; }),
         true, B9600, 0, CRTSCTS, IXON | IXOFF, false},
        {"rts handshake", With(plain, [](LineSettings& s) { s.Rts = RtsControl::Handshake; }), true,
         B9600, CRTSCTS, 0, 0, false},
        {"cts output flow", With(plain, [](LineSettings& s) { s.CtsOutputFlow = true; }), true,
         B9600, CRTSCTS, 0, 0, false},
        {"rts toggle", With(plain, [](LineSettings& s) { s.Rts = RtsControl::Toggle; }), true,
         B9600, 0, CRTSCTS, 0, true},
        {"unknown rate", Line(12345, 8, Parity::None, StopBits::One), false, 0, 0, 0, 0, false},
        {"byte size 9", Line(9600, 9, Parity::None, StopBits::One), false, 0, 0, 0, 0, false},
        {"byte size 4", Line(9600, 4, Parity::None, StopBits::One), false, 0, 0, 0, 0, false},
        {"parity 5", Line(9600, 8, ParityFive, StopBits::One), false, 0, 0, 0, 0, false},
        {"stop bits 3", Line(9600, 8, Parity::None, StopBitsThree), false, 0, 0, 0, 0, false},
        {"1.5 stop bits with 8-bit bytes", Line(9600, 8, Parity::None, StopBits::OneAndHalf), false,
         0, 0, 0, 0, false},
        {"2 stop bits with 5-bit bytes", Line(9600, 5, Parity::None, StopBits::Two), false, 0, 0, 0,
         0, false},
    };
    termios cooked{};
    // The starting point has bits on that raw mode or a row must turn off: 19200 8N1, for one, has
    // to lose PARENB, CRTSCTS and IXON and go from CS7 to CS8.
    cooked.c_lflag = ICANON | ECHO | ISIG;
    cooked.c_iflag = ICRNL | IXON;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS7 | PARENB | CRTSCTS;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TermiosSettings s = ToTermios(c.settings, cooked);
        ASSERT_EQ(s.Valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(cfgetospeed(&s.Tio), c.speed);
        EXPECT_EQ(cfgetispeed(&s.Tio), c.speed);
        EXPECT_EQ(s.Tio.c_cflag & c.cflagSet, c.cflagSet);
        EXPECT_EQ(s.Tio.c_cflag & c.cflagClear, 0u);
        EXPECT_EQ(s.Tio.c_iflag & (IXON | IXOFF | INPCK), c.iflagSet);
        EXPECT_EQ(s.Tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
        EXPECT_EQ(s.Tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(s.Tio.c_iflag & ICRNL, 0u);
        // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, even
        // nothing.
        EXPECT_EQ(s.Tio.c_cc[VMIN], 0);
        EXPECT_EQ(s.Tio.c_cc[VTIME], 0);
        EXPECT_EQ(s.Rs485, c.rs485);
        // And back: the fields termios carries survive the round trip.
        const LineSettings back = FromTermios(s.Tio, LineSettings{});
        // The RTS and CTS fields are not compared: RTS handshake and CTS output flow both become
        // CRTSCTS, so the bit alone cannot tell them apart.
        EXPECT_EQ(back.BaudRate, c.settings.BaudRate);
        EXPECT_EQ(back.ByteSize, c.settings.ByteSize);
        EXPECT_EQ(back.Parity, c.settings.Parity);
        EXPECT_EQ(back.StopBits, c.settings.StopBits);
        EXPECT_EQ(back.XonXoffOutput, c.settings.XonXoffOutput);
        EXPECT_EQ(back.XonXoffInput, c.settings.XonXoffInput);
    }
}

}  // namespace
}  // namespace dln7w
