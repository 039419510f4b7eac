/*
 * Checks the translation of a DCB, the Windows record of serial settings, into termios and back,
 * and of modem-status bits into event bits. Each table row pairs a DCB with termios flags that
 * must be set or clear, and a valid row is then translated back and compared with where it began.
 * No port is opened; the functions work on plain values.
 */
#include <gtest/gtest.h>

#include "platform/SerialPort.h"

namespace dln7w {
namespace {

// Parity and stop bits are the DCB's codes: parity 0 to 4 is none, odd, even, mark, space, and
// stop bits 0, 1, 2 are one, one and a half, two.
DCB Record(uint32_t baud, uint8_t size, uint8_t parity, uint8_t stop, uint32_t flags = 1) {
    DCB d;
    d.BaudRate = baud;
    d.ByteSize = size;
    d.Parity = parity;
    d.StopBits = stop;
    d.Flags = flags;
    return d;
}

TEST(DcbTermios, TranslatesEveryField) {
    struct Case {
        const char* name;
        DCB dcb;
        bool valid;
        speed_t speed;
        tcflag_t cflagSet;    // must be set
        tcflag_t cflagClear;  // must be clear
        tcflag_t iflagSet;
        bool rs485;
    };
    const tcflag_t Always = CLOCAL | CREAD | HUPCL;
    // Toggle (0x3000) contains the handshake bit (0x2000), so the RTS setting has to be compared
    // as a two-bit field. A test of the one bit would turn on CRTSCTS for toggle too.
    const Case cases[] = {
        {"panel line 19200 8N1", Record(19200, 8, 0, 0), true, B19200, Always | CS8,
         PARENB | CSTOPB | CRTSCTS, 0, false},
        {"7E1", Record(9600, 7, 2, 0), true, B9600, Always | CS7 | PARENB, PARODD | CMSPAR, 0,
         false},
        {"odd", Record(9600, 8, 1, 0), true, B9600, PARENB | PARODD, CMSPAR, 0, false},
        {"mark", Record(9600, 8, 3, 0), true, B9600, PARENB | PARODD | CMSPAR, 0, 0, false},
        {"space", Record(9600, 8, 4, 0), true, B9600, PARENB | CMSPAR, PARODD, 0, false},
        {"parity check on", Record(9600, 8, 2, 0, 1 | DcbParity), true, B9600, PARENB, 0, INPCK,
         false},
        {"two stop bits", Record(115200, 8, 0, 2), true, B115200, CSTOPB, 0, 0, false},
        {"1.5 stop bits with 5-bit bytes", Record(1200, 5, 0, 1), true, B1200, CS5 | CSTOPB, 0, 0,
         false},
        {"xon/xoff", Record(9600, 8, 0, 0, 1 | DcbOutX | DcbInX), true, B9600, 0, CRTSCTS,
         IXON | IXOFF, false},
        {"rts handshake", Record(9600, 8, 0, 0, 1 | 0x2000), true, B9600, CRTSCTS, 0, 0, false},
        {"rts toggle", Record(9600, 8, 0, 0, 1 | 0x3000), true, B9600, 0, CRTSCTS, 0, true},
        {"unknown rate", Record(12345, 8, 0, 0), false, 0, 0, 0, 0, false},
        {"byte size 9", Record(9600, 9, 0, 0), false, 0, 0, 0, 0, false},
        {"byte size 4", Record(9600, 4, 0, 0), false, 0, 0, 0, 0, false},
        {"parity 5", Record(9600, 8, 5, 0), false, 0, 0, 0, 0, false},
        {"stop bits 3", Record(9600, 8, 0, 3), false, 0, 0, 0, 0, false},
        {"1.5 stop bits with 8-bit bytes", Record(9600, 8, 0, 1), false, 0, 0, 0, 0, false},
        {"2 stop bits with 5-bit bytes", Record(9600, 5, 0, 2), false, 0, 0, 0, 0, false},
    };
    // The starting point is the opposite of raw mode, so what the DCB does not ask for has to be
    // cleared. If CS7 were left in place, the 5-bit row would read back as 7 bits.
    termios cooked{};
    cooked.c_lflag = ICANON | ECHO | ISIG;
    cooked.c_iflag = ICRNL | IXON;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS7 | PARENB | CRTSCTS;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TermiosSettings s = DcbToTermios(c.dcb, cooked);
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
        // With VMIN and VTIME both 0 a read returns at once with what has arrived, even if that is
        // nothing.
        EXPECT_EQ(s.Tio.c_cc[VMIN], 0);
        EXPECT_EQ(s.Tio.c_cc[VTIME], 0);
        // Termios has no flag for RTS toggling, so it is reported beside Tio and cannot come back
        // in the round trip.
        EXPECT_EQ(s.Rs485, c.rs485);
        // And back: the fields termios carries survive the round trip.
        const DCB back = TermiosToDcb(s.Tio, DCB{});
        EXPECT_EQ(back.BaudRate, c.dcb.BaudRate);
        EXPECT_EQ(back.ByteSize, c.dcb.ByteSize);
        EXPECT_EQ(back.Parity, c.dcb.Parity);
        // CSTOPB stands for 1.5 stop bits with 5-bit bytes and for 2 with longer ones, so the way
        // back has to look at the byte size as well.
        EXPECT_EQ(back.StopBits, c.dcb.StopBits);
        EXPECT_EQ(back.Flags & (DcbOutX | DcbInX), c.dcb.Flags & (DcbOutX | DcbInX));
    }
}

TEST(ModemStatus, EventsOfStatusBits) {
    EXPECT_EQ(ModemStatusEvents(0), 0u);
    EXPECT_EQ(ModemStatusEvents(MS_CTS_ON), EV_CTS);
    EXPECT_EQ(ModemStatusEvents(MS_DSR_ON | MS_RLSD_ON), EV_DSR | EV_RLSD);
    EXPECT_EQ(ModemStatusEvents(0xF0), EV_CTS | EV_DSR | EV_RING | EV_RLSD);
    EXPECT_EQ(ModemStatusEvents(0x0F), 0u);  // not modem-status bits
}

}  // namespace
}  // namespace dln7w
