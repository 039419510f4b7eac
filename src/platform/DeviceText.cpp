// The text rules of device records: pure, shared by every platform.

#include <array>

#include "common/ComName.h"
#include "platform/DeviceDatabase.h"

namespace dln7w {

namespace {

constexpr std::size_t MaxAttributeBytes = 255;
constexpr int MaxDatabaseCom = 256;
// "COM" and one to three digits; databases write "COM05" for what opens as COM5.
constexpr ComNameRule DatabasePortNameRule{ComPrefix.size() + 1, ComPrefix.size() + 3, true,
                                           ComDigits::Decimal};

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one; its code
// point goes to `cp`.
std::size_t Utf8SequenceLength(std::string_view s, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::array<char32_t, 5> MinimumForLength{0, 0, 0x80, 0x800, 0x10000};
    if (cp < MinimumForLength[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Characters that steer a terminal or reorder the text around them: C1 controls (CSI among
// them) and the bidirectional embeddings, overrides and isolates.
bool IsHiddenControl(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

std::string SanitizeDeviceText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceLength(text.substr(i), cp);
        if (length == 0) {
            out.push_back('?');
            ++i;
        } else if (IsHiddenControl(cp)) {
            out.push_back('?');
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::optional<int> DatabaseComNumber(std::string_view portName) {
    const auto number = ParseComName(portName, DatabasePortNameRule);
    if (!number || *number < 1 || *number > MaxDatabaseCom)
        return std::nullopt;
    return *number;
}

std::string ParseSysfsAttribute(std::string_view raw) {
    raw = raw.substr(0, raw.find_first_of(std::string_view("\n\0", 2)));
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
    return SanitizeDeviceText(raw.substr(0, MaxAttributeBytes));
}

std::optional<uint16_t> ParseSysfsHex16(std::string_view raw) {
    const std::string text = ParseSysfsAttribute(raw);
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace dln7w
