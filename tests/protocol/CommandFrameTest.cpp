/*
 * Checks the five bytes of a command frame: the start byte 6E, the address, a little-endian word
 * with a ten-bit value above a six-bit command, and a checksum. The tables compare whole frames as
 * hex text, so a swapped byte or a wrong shift shows directly.
 */
#include <gtest/gtest.h>

#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

struct FrameCase {
    uint8_t address;
    uint8_t command;
    uint16_t value;
    const char* hex;
};

TEST(CommandFrame, BuildsTheWorkedFrames) {
    const FrameCase cases[] = {
        {255, CmdShowAddress, 0, "6E FF 30 00 63 "},
        // 188 << 6 | 1 = 0x2F01, little-endian; 6E+05+01+2F = A3, 100-A3 = 5D.
        {5, CmdDisplayGreen, 188, "6E 05 01 2F 5D "},
        {255, CmdDisplayOff, 0, "6E FF 00 00 93 "},
        {255, CmdSetAddress, 7, "6E FF CC 01 C6 "},
        {10, CmdDisplayGreen, 1023, "6E 0A C1 FF C8 "},
        // 1024 << 6 overflows 16 bits: the value keeps only its low 10 bits.
        {10, CmdDisplayGreen, 1024, "6E 0A 01 00 87 "},
        // 6E+FF+81+12 = 0x200: the checksum is 00, never 0x100.
        {255, CmdDisplayGreen, 74, "6E FF 81 12 00 "},
        // 1500 mod 1024 = 476: 476 << 6 | 12 = 0x770C.
        {255, CmdSetAddress, 1500, "6E FF 0C 77 10 "},
        {255, CmdDisplayGreen, 188, "6E FF 01 2F 63 "},
        {255, static_cast<uint8_t>(CmdSegmentBase + 15), 0, "6E FF 2F 00 64 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const CommandFrame f = BuildFrame(c.address, c.command, c.value);
        EXPECT_EQ(FrameToHex(f), c.hex);
        // This holds whatever the table says. The bytes are added as int, so nothing wraps early:
        // 6E+FF+30+00+63 = 0x200, remainder 0.
        EXPECT_EQ((f[0] + f[1] + f[2] + f[3] + f[4]) % 256, 0);
    }
}

TEST(CommandFrame, HexRendering) {
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(FrameToHex(bytes, 1), "0A ");
    EXPECT_EQ(FrameToHex(bytes, 3), "0A FF 00 ");
    // A count of zero or below renders nothing, not even a blank.
    EXPECT_EQ(FrameToHex(bytes, 0), "");
    EXPECT_EQ(FrameToHex(bytes, -1), "");
}

// The codes are part of the wire format and must fit six bits, below 64, or they would run into
// the value.
TEST(CommandFrame, CommandCodes) {
    EXPECT_EQ(CmdDisplayOff, 0);
    EXPECT_EQ(CmdDisplayGreen, 1);
    EXPECT_EQ(CmdDisplayRed, 2);
    EXPECT_EQ(CmdSetAddress, 12);
    EXPECT_EQ(CmdSegmentBase, 32);
    EXPECT_EQ(CmdShowAddress, 48);
    EXPECT_EQ(CmdShowEights, 49);
    EXPECT_EQ(CmdShowDashes, 50);
    EXPECT_EQ(CmdShowFirmware, 51);
    EXPECT_EQ(BroadcastAddress, 255);
}

}  // namespace
}  // namespace dln7w
