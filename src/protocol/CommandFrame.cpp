/*
 * Packs an address, a command and a value into a frame with its checksum, and renders bytes or
 * numbers as uppercase hex text. The functions keep no state between calls.
 */
#include "protocol/CommandFrame.h"

#include <array>
#include <cstdio>

namespace dln7w {

uint8_t FrameChecksum(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    const unsigned sum = (b0 + b1 + b2 + b3) & 0xFFu;
    // The mask turns 256 into 0 when the sum is already a multiple of 256.
    return static_cast<uint8_t>((256u - sum) & 0xFFu);
}

CommandFrame BuildFrame(uint8_t address, uint8_t command, uint16_t value) {
    // Only the low ten bits of value fit (1024 becomes 0), and command must stay below 64 or it
    // changes them. Address 5, command 12, value 7: word 460, frame 6E 05 CC 01 C0.
    const auto word = static_cast<uint16_t>(static_cast<uint16_t>(value << 6) + command);
    CommandFrame f{};
    f[0] = FrameStartByte;
    f[1] = address;
    f[2] = static_cast<uint8_t>(word & 0xFF);
    f[3] = static_cast<uint8_t>(word >> 8);
    f[4] = FrameChecksum(f[0], f[1], f[2], f[3]);
    return f;
}

std::string HexDecimalText(unsigned value, DecimalDigits decimal) {
    std::array<char, 32> text{};
    if (decimal == DecimalDigits::AtLeastTwo)
        std::snprintf(text.data(), text.size(), "%02X (%02u)", value, value);
    else
        std::snprintf(text.data(), text.size(), "%02X (%u)", value, value);
    return text.data();
}

std::string FrameToHex(const uint8_t* bytes, long count) {
    std::string text;
    // A negative count would become a huge size in the cast.
    if (count > 0)
        AppendFrameHex(bytes, static_cast<std::size_t>(count), text);
    return text;
}

void AppendFrameHex(const uint8_t* bytes, std::size_t count, std::string& text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    if (count == 0 || bytes == nullptr)
        return;
    const std::size_t at = text.size();
    text.resize(at + count * 3);
    char* out = text.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = Digits[bytes[i] >> 4];
        *out++ = Digits[bytes[i] & 0x0F];
        *out++ = ' ';
    }
}

}  // namespace dln7w
