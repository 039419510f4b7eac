#pragma once
// The five-byte command frame of the ДЛН-7W bus and its hexadecimal log rendering.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dln7w {

inline constexpr uint8_t FrameStartByte = 0x6E;
inline constexpr std::size_t FrameSize = 5;
inline constexpr uint8_t BroadcastAddress = 255;

inline constexpr uint8_t CmdDisplayOff = 0;
inline constexpr uint8_t CmdDisplayGreen = 1;
inline constexpr uint8_t CmdDisplayRed = 2;
inline constexpr uint8_t CmdSetAddress = 12;
inline constexpr uint8_t CmdSegmentBase = 32;  // + segment number 0..15
inline constexpr uint8_t CmdShowAddress = 48;
inline constexpr uint8_t CmdShowEights = 49;
inline constexpr uint8_t CmdShowDashes = 50;
inline constexpr uint8_t CmdShowFirmware = 51;
inline constexpr int SegmentCount = 16;

// Start byte, address, command word (value << 6 | command, little-endian), checksum.
using CommandFrame = std::array<uint8_t, FrameSize>;

CommandFrame BuildFrame(uint8_t address, uint8_t command, uint16_t value);

// Checksum byte that makes the five bytes add up to 0 modulo 256.
uint8_t FrameChecksum(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// How many decimal digits HexDecimalText writes.
enum class DecimalDigits : uint8_t {
    AtLeastTwo,  // "0C (12)", "00 (00)": the console's address list
    AsNeeded,    // "0C (12)", "00 (0)": what the traffic means, in the exchange window
};
// A bus address (or a frame's value) as the console writes it: two or more uppercase hex
// digits, then the number in decimal in brackets.
std::string HexDecimalText(unsigned value, DecimalDigits decimal);

// Each byte as two uppercase hex digits and a blank; count <= 0 gives "".
std::string FrameToHex(const uint8_t* bytes, long count);
// FrameToHex(bytes, count) appended to `text`.
void AppendFrameHex(const uint8_t* bytes, std::size_t count, std::string& text);
inline std::string FrameToHex(const CommandFrame& frame) {
    return FrameToHex(frame.data(), static_cast<long>(frame.size()));
}

}  // namespace dln7w
