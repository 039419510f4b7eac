// What frames sent and bytes received mean in the exchange window, as tables.

#include <gtest/gtest.h>

#include <sstream>

#include "protocol/FrameMeaning.h"

namespace dln7w {
namespace {

// Turns blank-separated hex into bytes: "6E 05" gives 110 and 5, and an empty string gives no
// bytes, which the tables use for an empty carry. Reading stops without an error at the first
// token that is not hex, so a typing slip shortens the data.
std::vector<uint8_t> Bytes(const char* hex) {
    std::istringstream in(hex);
    std::vector<uint8_t> bytes;
    // Not uint8_t, for which the stream would read one character instead of a number.
    unsigned byte = 0;
    while (in >> std::hex >> byte) bytes.push_back(static_cast<uint8_t>(byte));
    return bytes;
}

struct SentCase {
    uint8_t address;
    uint8_t command;
    // Wider than the 10 bits a frame carries, so that a row can ask for more than fits.
    uint16_t value;
    const char* meaning;
};

// Each row goes through BuildFrame and is told back from the frame, so the text shows what is sent
// and not what was asked. The command takes the low 6 bits of a 16-bit word and the value the
// upper 10: command 1 with 188 is 188 * 64 + 1 = 0x2F01, sent low byte first as 01 2F.
TEST(FrameMeaning, EveryCommandSent) {
    const SentCase cases[] = {
        {5, CmdDisplayGreen, 188, "05 (5) · зелёный · 188"},
        {10, CmdDisplayRed, 1023, "0A (10) · красный · 1023"},
        // 1024 keeps its low 10 bits in the frame: 0.
        {10, CmdDisplayRed, 1024, "0A (10) · красный · 0"},
        {0, CmdDisplayOff, 0, "00 (0) · Погасить табло"},
        {254, CmdShowAddress, 0, "FE (254) · Вывести адрес"},
        {BroadcastAddress, CmdShowAddress, 0, "все · Вывести адрес"},
        {BroadcastAddress, CmdShowEights, 0, "все · Вывести восьмерки"},
        {BroadcastAddress, CmdShowDashes, 0, "все · Вывести прочерки"},
        {BroadcastAddress, CmdShowFirmware, 0, "все · Вывести версию прошивки"},
        {BroadcastAddress, CmdSetAddress, 7, "все · Новый адрес · 07 (7)"},
        // 1500 mod 1024 = 476 = 0x1DC.
        {BroadcastAddress, CmdSetAddress, 1500, "все · Новый адрес · 1DC (476)"},
        {3, CmdSegmentBase + 0, 0, "03 (3) · Сегмент 0: правая цифра, верх (A)"},
        {3, CmdSegmentBase + 6, 0, "03 (3) · Сегмент 6: правая цифра, середина (G)"},
        {3, CmdSegmentBase + 7, 0, "03 (3) · Сегмент 7: старший разряд, верхний штрих"},
        {3, CmdSegmentBase + 8, 0, "03 (3) · Сегмент 8: средняя цифра, верх (A)"},
        {3, CmdSegmentBase + 14, 0, "03 (3) · Сегмент 14: средняя цифра, середина (G)"},
        {3, CmdSegmentBase + 15, 0, "03 (3) · Сегмент 15: старший разряд, нижний штрих"},
        // Values the command ignores are told only when they are there.
        {3, CmdShowAddress, 5, "03 (3) · Вывести адрес · значение 5"},
        {3, 13, 2, "03 (3) · команда 13 · значение 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meaning);
        const CommandFrame frame = BuildFrame(c.address, c.command, c.value);
        EXPECT_EQ(FrameText(frame), c.meaning);
        // The checksum brings the five bytes to 0 modulo 256: 6E+05+01+2F+5D = 0x100.
        EXPECT_TRUE(FrameChecksumOk(frame));
    }
}

struct ReceivedCase {
    const char* name;
    // The unfinished frame start that earlier blocks left over, put before this block.
    const char* carry;
    const char* block;
    const char* meaning;
    // What the next block must be given as its carry. Complete frames and noise leave nothing.
    const char* carryAfter;
};

// A frame is five bytes from the start byte 6E. A run of noise is told once, however long: 01 02
// 03 gives a single phrase. After a bad checksum the search goes on at a start byte inside the
// damaged frame if there is one, so a real frame beginning there is not lost.
TEST(FrameMeaning, ReceivedBytes) {
    const ReceivedCase cases[] = {
        {"one frame", "", "6E 05 01 2F 5D", "05 (5) · зелёный · 188 · сумма верна", ""},
        {"two frames", "", "6E FF 30 00 63 6E FF 00 00 93",
         "все · Вывести адрес · сумма верна; все · Погасить табло · сумма верна", ""},
        // 6E+05+01+2F = A3: the checksum must be 5D.
        {"bad checksum", "", "6E 05 01 2F 5E",
         "05 (5) · зелёный · 188 · сумма неверна (5E, нужна 5D)", ""},
        {"noise", "", "01 02 03", "не кадр", ""},
        {"noise before a frame", "", "AA BB 6E FF 30 00 63",
         "не кадр; все · Вывести адрес · сумма верна", ""},
        // The damaged frame's tail (05 01 2F 5E) is told with it, the byte after it as noise.
        {"damaged frame, then noise", "", "6E 05 01 2F 5E 07",
         "05 (5) · зелёный · 188 · сумма неверна (5E, нужна 5D); не кадр", ""},
        // 6E 6E FF 30 00 is damaged (6E+6E+FF+30 = 0x20B: F5 expected); word 0x30FF is
        // command 63, value 195. The real frame starts at the second start byte.
        {"frame inside a damaged one", "", "6E 6E FF 30 00 63",
         "6E (110) · команда 63 · значение 195 · сумма неверна (00, нужна F5); "
         "все · Вывести адрес · сумма верна",
         ""},
        {"split: first part", "", "6E FF 30 00 63 6E 05",
         "все · Вывести адрес · сумма верна; "
         "начало кадра",
         "6E 05"},
        {"split: second part", "6E 05", "01 2F 5D",
         "окончание кадра: 05 (5) · зелёный · 188 · сумма верна", ""},
        {"split: still unfinished", "6E 05", "01", "начало кадра", "6E 05 01"},
        {"split, and the next one begins", "6E 05 01", "2F 5D 6E",
         "окончание кадра: 05 (5) · зелёный · 188 · сумма верна; начало кадра", "6E"},
        {"split frame damaged", "6E 05", "01 2F 00 AA",
         "окончание кадра: 05 (5) · зелёный · 188 · сумма неверна (00, нужна 5D); не кадр", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable because its size is needed again for the text.
        const std::vector<uint8_t> carry = Bytes(c.carry);
        const ReceivedScan scan = ScanReceived(carry, Bytes(c.block));
        // The carry's size tells the text whether the first frame began in an earlier block: with
        // 6E 05 carried, 01 2F 5D is told as the end of a frame.
        EXPECT_EQ(ReceivedText(scan, carry.size()), c.meaning);
        // A block too short to finish the frame extends the carry instead of replacing it: 6E 05
        // and then 01 leave 6E 05 01.
        EXPECT_EQ(scan.Carry, Bytes(c.carryAfter));
    }
}

// Two hex digits with a leading zero, then the decimal number. 255 is the broadcast address and
// gets a word instead, so 254 is the last one told as a number.
TEST(FrameMeaning, Addresses) {
    EXPECT_EQ(AddressText(0), "00 (0)");
    EXPECT_EQ(AddressText(10), "0A (10)");
    EXPECT_EQ(AddressText(254), "FE (254)");
    EXPECT_EQ(AddressText(255), "все");
}

}  // namespace
}  // namespace dln7w
