#pragma once
// What frames mean to a reader of the log: a frame sent in words, and received bytes cut into
// the frames found in them and the bytes that are none. Texts are Russian, in UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/CommandFrame.h"

namespace dln7w {

// "05 (5)": hexadecimal and decimal; "все" for the broadcast address.
std::string AddressText(uint8_t address);

// Segment `segment` (0..15) of the display in the words every part of the console uses:
// "правая цифра, левый верхний (F)", "старший разряд, верхний штрих"; "" for any other number.
std::string SegmentName(int segment);

// The command and its value: "зелёный · 188", "Вывести адрес",
// "Сегмент 5: правая цифра, левый верхний (F)".
// A value the command ignores is told only when it is not 0.
std::string CommandText(uint8_t command, uint16_t value);

// Address, command and value: "05 (5) · зелёный · 188". No checksum verdict.
std::string FrameText(const CommandFrame& frame);

bool FrameChecksumOk(const CommandFrame& frame);

// A run of received bytes.
enum class PieceKind : uint8_t {
    Frame,       // five bytes from a start byte, checksum right
    BadFrame,    // five bytes from a start byte, checksum wrong
    NotFrame,    // bytes outside any frame
    Unfinished,  // a start byte and what followed it, the block ended before five bytes
};

struct ReceivedPiece {
    PieceKind Kind = PieceKind::NotFrame;
    std::size_t Offset = 0;  // in the carried bytes followed by the block
    std::size_t Length = 0;
    CommandFrame Frame{};  // Frame and BadFrame
};

struct ReceivedScan {
    std::vector<ReceivedPiece> Pieces;
    // The unfinished frame the block ended with (at most four bytes): the next block of the
    // same connection starts with it.
    std::vector<uint8_t> Carry;
};

// Cuts `carry` followed by `block` as a panel's receiver does: a frame starts at the start
// byte; after a wrong checksum the search resumes at the next start byte after it, so a frame
// hidden inside a damaged one is still found, and the damaged frame's bytes are not told again
// as noise. A block that ends inside a frame leaves that frame's bytes as the carry.
ReceivedScan ScanReceived(std::span<const uint8_t> carry, std::span<const uint8_t> block);

// The pieces in words, joined by "; ": "05 (5) · зелёный · 188 · сумма верна", "не кадр",
// "начало кадра"; a frame begun in the carried bytes is told as "окончание кадра: …".
std::string ReceivedText(const ReceivedScan& scan, std::size_t carryLength);

}  // namespace dln7w
