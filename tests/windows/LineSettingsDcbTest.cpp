// The device-control block the serial layer sets, worked out without a device.

#include <gtest/gtest.h>

#include "platform/LineSettingsDcb_win.h"

namespace dln7w {
namespace {

// A block with settings unlike those most rows ask for, so a field that ToDcb left alone would
// show. The two flags set here have to come out cleared in FramesTranslate.
DCB Base() {
    DCB d{};
    d.DCBlength = sizeof d;
    d.BaudRate = 38400;  // what a port may have been left at
    d.ByteSize = 7;
    d.fAbortOnError = TRUE;
    d.fNull = TRUE;
    return d;
}

// Takes each frame through ToDcb into the block and, when it is valid, back through FromDcb. A
// frame the block must not carry is expected to come back with Valid false.
TEST(LineSettingsDcb, FramesTranslate) {
    struct Case {
        const char* name;
        uint32_t baud;
        uint8_t size;
        Parity parity;
        StopBits stop;
        bool valid;
        // Rows with valid false hold 0 here only as filler; the loop moves on before comparing
        // them.
        BYTE parityCode, stopCode;  // the block's own codes
    };
    // UARTs send 1.5 stop bits only with 5-bit bytes and never 2 with them.
    const Case cases[] = {
        {"19200 8N1", 19200, 8, Parity::None, StopBits::One, true, NOPARITY, ONESTOPBIT},
        {"9600 7E2", 9600, 7, Parity::Even, StopBits::Two, true, EVENPARITY, TWOSTOPBITS},
        {"1200 5M1.5", 1200, 5, Parity::Mark, StopBits::OneAndHalf, true, MARKPARITY, ONE5STOPBITS},
        {"115200 6S1", 115200, 6, Parity::Space, StopBits::One, true, SPACEPARITY, ONESTOPBIT},
        {"2400 8O1", 2400, 8, Parity::Odd, StopBits::One, true, ODDPARITY, ONESTOPBIT},
        {"8 bits with 1.5 stop bits", 9600, 8, Parity::None, StopBits::OneAndHalf, false, 0, 0},
        {"5 bits with 2 stop bits", 9600, 5, Parity::Odd, StopBits::Two, false, 0, 0},
        {"4 data bits", 9600, 4, Parity::None, StopBits::One, false, 0, 0},
        {"9 data bits", 9600, 9, Parity::None, StopBits::One, false, 0, 0},
        {"baud 0", 0, 8, Parity::None, StopBits::One, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSettings s;
        s.BaudRate = c.baud;
        s.ByteSize = c.size;
        s.Parity = c.parity;
        s.StopBits = c.stop;
        // Every row gets a fresh Base(), so nothing set for one frame can carry over into the
        // next.
        const DcbSettings out = ToDcb(s, Base());
        // A wrong verdict ends the whole test here, before a block that was not expected is looked
        // at.
        ASSERT_EQ(out.Valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(out.Dcb.BaudRate, c.baud);
        EXPECT_EQ(out.Dcb.ByteSize, c.size);
        EXPECT_EQ(out.Dcb.Parity, c.parityCode);
        EXPECT_EQ(out.Dcb.StopBits, c.stopCode);
        // Binary, no stripped or replaced bytes, and errors never stall the port.
        EXPECT_TRUE(out.Dcb.fBinary);
        EXPECT_FALSE(out.Dcb.fNull);
        EXPECT_FALSE(out.Dcb.fErrorChar);
        EXPECT_FALSE(out.Dcb.fAbortOnError);
        // Reading starts from a default record, so a value that differs from the defaults can only
        // have come out of the block.
        const LineSettings back = FromDcb(out.Dcb, LineSettings{});
        EXPECT_EQ(back.BaudRate, c.baud);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stop);
    }
}

// FromDcb takes a record along with the block, and a code it does not know leaves that record's
// value standing. The codes here lie one past the last defined ones: 5 for parity, 3 for stop
// bits. Even and Two must therefore survive as they were passed in.
TEST(LineSettingsDcb, UnknownCodesLeaveTheRecord) {
    DCB d = Base();
    d.Parity = SPACEPARITY + 1;
    d.StopBits = TWOSTOPBITS + 1;
    LineSettings s;
    s.Parity = Parity::Even;
    s.StopBits = StopBits::Two;
    const LineSettings back = FromDcb(d, s);
    EXPECT_EQ(back.Parity, Parity::Even);
    EXPECT_EQ(back.StopBits, StopBits::Two);
}

// Only flow control, line and character fields are set. The frame stays at the defaults of
// LineSettings, so the test also relies on those defaults being a frame that ToDcb accepts.
TEST(LineSettingsDcb, FlowControlAndLines) {
    struct Case {
        const char* name;
        RtsControl rts;
        DtrControl dtr;
        bool cts, xonOut, xonIn;
        DWORD rtsCode, dtrCode;
    };
    // Each RtsControl value used here appears in one row. The RS-485 row pairs an RTS toggle with
    // a DTR handshake, two different codes (3 and 2), so mixing up the two fields would fail it.
    const Case cases[] = {
        {"none", RtsControl::Off, DtrControl::Off, false, false, false, RTS_CONTROL_DISABLE,
         DTR_CONTROL_DISABLE},
        {"RTS handshake", RtsControl::Handshake, DtrControl::On, true, false, false,
         RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE},
        {"RTS toggle (RS-485)", RtsControl::Toggle, DtrControl::Handshake, false, false, false,
         RTS_CONTROL_TOGGLE, DTR_CONTROL_HANDSHAKE},
        {"XON/XOFF", RtsControl::On, DtrControl::Off, false, true, true, RTS_CONTROL_ENABLE,
         DTR_CONTROL_DISABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSettings s;
        s.Rts = c.rts;
        s.Dtr = c.dtr;
        s.CtsOutputFlow = c.cts;
        s.XonXoffOutput = c.xonOut;
        s.XonXoffInput = c.xonIn;
        // The characters are the same in every row, so they must reach the block even where
        // XON/XOFF is off.
        s.XonChar = 0x11;
        s.XoffChar = 0x13;
        s.EventChar = 0x0D;
        const DcbSettings out = ToDcb(s, Base());
        ASSERT_TRUE(out.Valid);
        EXPECT_EQ(out.Dcb.fRtsControl, c.rtsCode);
        EXPECT_EQ(out.Dcb.fDtrControl, c.dtrCode);
        // The block keeps these flags as one-bit integer fields; comparing with 0 turns them into
        // bool to match the table.
        EXPECT_EQ(out.Dcb.fOutxCtsFlow != 0, c.cts);
        EXPECT_EQ(out.Dcb.fOutX != 0, c.xonOut);
        EXPECT_EQ(out.Dcb.fInX != 0, c.xonIn);
        EXPECT_EQ(out.Dcb.EvtChar, 0x0D);
        // Read back, every field the block holds comes out as it went in.
        const LineSettings back = FromDcb(out.Dcb, LineSettings{});
        EXPECT_EQ(back.Rts, c.rts);
        EXPECT_EQ(back.Dtr, c.dtr);
        EXPECT_EQ(back.CtsOutputFlow, c.cts);
        EXPECT_EQ(back.XonXoffOutput, c.xonOut);
        EXPECT_EQ(back.XonXoffInput, c.xonIn);
        EXPECT_EQ(back.XonChar, 0x11);
        EXPECT_EQ(back.XoffChar, 0x13);
        EXPECT_EQ(back.EventChar, 0x0D);
    }
}

}  // namespace
}  // namespace dln7w
