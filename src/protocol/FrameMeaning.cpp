/*
 * Turns received bytes into Russian text in two steps. ScanReceived cuts the bytes into frames,
 * damaged frames, noise and an unfinished tail; ReceivedText words those pieces, decoding frames
 * through FrameText and CommandText. The only state between blocks is the tail in Carry, which the
 * caller hands to the next scan. ReceivedText needs the length of the carry that went into its
 * scan, not of the one that came out.
 */
#include "protocol/FrameMeaning.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace dln7w {

namespace {

constexpr const char* Separator = " · ";

std::string HexAndDecimal(unsigned value) {
    return HexDecimalText(value, DecimalDigits::AsNeeded);
}

std::string HexByte(uint8_t value) {
    std::array<char, 4> text{};
    std::snprintf(text.data(), text.size(), "%02X", value);
    return text.data();
}

std::string SegmentText(int segment) {
    return "Сегмент " + std::to_string(segment) + ": " + SegmentName(segment);
}

// Commands that take no value, by the names of the buttons that send them (spelt right where a
// button's caption is not).
const char* FixedCommandName(uint8_t command) {
    switch (command) {
        case CmdDisplayOff:
            return "Погасить табло";
        case CmdShowAddress:
            return "Вывести адрес";
        case CmdShowEights:
            return "Вывести восьмерки";
        case CmdShowDashes:
            return "Вывести прочерки";
        case CmdShowFirmware:
            return "Вывести версию прошивки";
        default:
            // Tells CommandText to fall back to the bare command number.
            return nullptr;
    }
}

// Adds nothing for 0, so a value shows only where the sender filled in one that the command does
// not use.
std::string IgnoredValue(uint16_t value) {
    return value == 0 ? std::string() : Separator + ("значение " + std::to_string(value));
}

// Needs FrameSize bytes from `at` on; ScanReceived checks that before calling.
CommandFrame FrameAt(const std::vector<uint8_t>& bytes, std::size_t at) {
    CommandFrame frame{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), FrameSize, frame.begin());
    return frame;
}

}  // namespace

// Segments 0..6 and 8..14 are A..G of a digit; 7 and 15 the leading column's strokes.
std::string SegmentName(int segment) {
    static const std::array<const char*, 7> strokes{
        "верх (A)",         "правый верхний (B)", "правый нижний (C)", "низ (D)",
        "левый нижний (E)", "левый верхний (F)",  "середина (G)"};
    if (segment == 7)
        return "старший разряд, верхний штрих";
    if (segment == 15)
        return "старший разряд, нижний штрих";
    if (segment < 0 || segment > 15)
        return {};
    // Both digits share the stroke names: 9 % 8 = 1 gives "средняя цифра, правый верхний (B)". 7
    // and 15 have returned above, so the index stays within 0..6.
    return std::string(segment < 7 ? "правая цифра, " : "средняя цифра, ") +
           strokes[static_cast<std::size_t>(segment % 8)];
}

std::string AddressText(uint8_t address) {
    return address == BroadcastAddress ? "все" : HexAndDecimal(address);
}

std::string CommandText(uint8_t command, uint16_t value) {
    if (command == CmdDisplayGreen)
        return "зелёный" + (Separator + std::to_string(value));
    if (command == CmdDisplayRed)
        return "красный" + (Separator + std::to_string(value));
    if (command == CmdSetAddress)
        return "Новый адрес" + (Separator + HexAndDecimal(value));
    if (command >= CmdSegmentBase && command < CmdSegmentBase + SegmentCount)
        return SegmentText(command - CmdSegmentBase) + IgnoredValue(value);
    if (const char* name = FixedCommandName(command))
        return name + IgnoredValue(value);
    return "команда " + std::to_string(command) + Separator + "значение " + std::to_string(value);
}

std::string FrameText(const CommandFrame& frame) {
    // Undoes the packing of BuildFrame: bytes CC 01 give word 460, so command 460 & 63 = 12 and
    // value 460 >> 6 = 7.
    const auto word = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
    return AddressText(frame[1]) + Separator +
           CommandText(static_cast<uint8_t>(word & 0x3F), static_cast<uint16_t>(word >> 6));
}

// Does not look at the start byte; ScanReceived has matched it beforehand.
bool FrameChecksumOk(const CommandFrame& frame) {
    return FrameChecksum(frame[0], frame[1], frame[2], frame[3]) == frame[4];
}

// Piece offsets count from the start of the carry, not of the block.
ReceivedScan ScanReceived(std::span<const uint8_t> carry, std::span<const uint8_t> block) {
    std::vector<uint8_t> bytes(carry.begin(), carry.end());
    bytes.insert(bytes.end(), block.begin(), block.end());
    ReceivedScan scan;
    std::size_t pos = 0;
    std::size_t covered = 0;  // bytes before this were shown with a damaged frame
    const auto noiseUpTo = [&](std::size_t end) {
        // Skips bytes already shown in a damaged frame. After one at 0..4 and two stray bytes, pos
        // is 1 and covered is 5, so only bytes 5 and 6 are reported.
        const std::size_t from = std::max(pos, covered);
        if (from < end)
            scan.Pieces.push_back({PieceKind::NotFrame, from, end - from, {}});
        pos = end;
    };
    while (pos < bytes.size()) {
        if (bytes[pos] != FrameStartByte) {
            const auto next = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                        bytes.end(), FrameStartByte);
            noiseUpTo(static_cast<std::size_t>(next - bytes.begin()));
            continue;
        }
        // At most four bytes are carried, beginning with a start byte, so the next scan tries the
        // same frame again at offset 0.
        if (bytes.size() - pos < FrameSize) {
            scan.Pieces.push_back({PieceKind::Unfinished, pos, bytes.size() - pos, {}});
            scan.Carry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
            break;
        }
        const CommandFrame frame = FrameAt(bytes, pos);
        if (FrameChecksumOk(frame)) {
            scan.Pieces.push_back({PieceKind::Frame, pos, FrameSize, frame});
            pos += FrameSize;
        } else {
            scan.Pieces.push_back({PieceKind::BadFrame, pos, FrameSize, frame});
            covered = pos + FrameSize;
            // Moves one byte, not five, since a real frame may begin inside the damaged one. In 6E
            // 6E 05 CC 01 C0 the frame at 0 fails its checksum and the one at 1 is valid; the two
            // pieces overlap.
            pos += 1;
        }
    }
    return scan;
}

std::string ReceivedText(const ReceivedScan& scan, std::size_t carryLength) {
    std::string text;
    for (const ReceivedPiece& piece : scan.Pieces) {
        if (!text.empty())
            text += "; ";
        // The piece began in an earlier block and is completed by this one. An unfinished piece is
        // still only a beginning, so it gets no such prefix.
        if (piece.Offset < carryLength && piece.Kind != PieceKind::Unfinished)
            text += "окончание кадра: ";
        switch (piece.Kind) {
            case PieceKind::Frame:
                text += FrameText(piece.Frame) + Separator + "сумма верна";
                break;
            case PieceKind::BadFrame: {
                const CommandFrame& f = piece.Frame;
                // Shows the checksum received, then the one the first four bytes call for: 6E 6E
                // 05 CC 01 gives "01, нужна 53".
                text += FrameText(f) + Separator + "сумма неверна (" + HexByte(f[4]) + ", нужна " +
                        HexByte(FrameChecksum(f[0], f[1], f[2], f[3])) + ")";
                break;
            }
            case PieceKind::NotFrame:
                text += "не кадр";
                break;
            case PieceKind::Unfinished:
                text += "начало кадра";
                break;
        }
    }
    return text;
}

}  // namespace dln7w
