#include "terminal/TextFit.h"

#include <algorithm>
#include <array>

namespace dln7w {

namespace {

constexpr std::string_view Reset = "\x1b[0m";

struct Piece {
    std::size_t Bytes;    // length in `text`
    std::size_t Columns;  // on screen
    bool Escape;
};

struct Range {
    char32_t First;
    char32_t Last;
};

constexpr std::array<Range, 6> ZeroWidth{{
    {0x0300, 0x036F},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0xFE20, 0xFE2F},
}};

constexpr std::array<Range, 13> DoubleWidth{{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
}};

bool In(char32_t c, const auto& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const Range& r) { return c >= r.First && c <= r.Last; });
}

std::size_t ColumnsOf(char32_t c) {
    if (c < 0x20 || c == 0x7F)
        return 0;
    if (In(c, ZeroWidth))
        return 0;
    if (In(c, DoubleWidth) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// An escape sequence: CSI (ESC [ parameters final byte) or ESC and one character.
std::size_t EscapeLength(std::string_view s) {
    if (s.size() < 2 || s[1] != '[')
        return std::min<std::size_t>(s.size(), 2);
    std::size_t i = 2;
    while (i < s.size() && !(s[i] >= '@' && s[i] <= '~')) ++i;
    return std::min(i + 1, s.size());
}

// The character or escape sequence at the start of `s`.
Piece Next(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == 0x1B)
        return {EscapeLength(s), 0, true};
    std::size_t length = 1;
    char32_t c = b0;
    if (b0 >= 0xC2 && b0 <= 0xF4) {
        length = b0 < 0xE0 ? 2 : (b0 < 0xF0 ? 3 : 4);
        c = b0 & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto b = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
            if ((b & 0xC0) != 0x80)
                return {1, 1, false};  // a broken sequence: one column per byte
            c = (c << 6) | (b & 0x3F);
        }
    } else if (b0 >= 0x80) {
        return {1, 1, false};
    }
    return {length, ColumnsOf(c), false};
}

// Bytes of `text` that fit in `columns`.
std::size_t FittingBytes(std::string_view text, std::size_t columns) {
    std::size_t at = 0;
    std::size_t used = 0;
    while (at < text.size()) {
        const Piece p = Next(text.substr(at));
        if (used + p.Columns > columns)
            break;
        used += p.Columns;
        at += p.Bytes;
    }
    return at;
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Piece p = Next(text.substr(at));
        columns += p.Columns;
        at += p.Bytes;
    }
    return columns;
}

std::string FitToWidth(std::string_view text, std::size_t columns) {
    const std::size_t keep = FittingBytes(text, columns);
    if (keep == text.size())
        return std::string(text);
    std::string out(text.substr(0, keep));
    // Escape sequences right after the cut take no room and may reset a colour: keep them.
    std::size_t at = keep;
    while (at < text.size() && text[at] == '\x1b') {
        const std::size_t n = EscapeLength(text.substr(at));
        out.append(text.substr(at, n));
        at += n;
    }
    if (text.find('\x1b') != std::string_view::npos && !out.ends_with(Reset))
        out += Reset;
    return out;
}

std::vector<std::string> FoldToWidth(std::string_view text, std::size_t columns,
                                     std::size_t indent) {
    if (columns == 0)
        return {std::string(text)};
    if (indent >= columns / 2)
        indent = 0;
    std::vector<std::string> lines;
    std::string line;
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // The blanks before the next word, and the word.
        const std::size_t wordAt = std::min(text.find_first_not_of(' ', at), text.size());
        const std::size_t wordEnd = std::min(text.find(' ', wordAt), text.size());
        std::string_view blanks = text.substr(at, wordAt - at);
        std::string_view word = text.substr(wordAt, wordEnd - wordAt);
        at = wordEnd;
        if (word.empty())
            break;  // blanks at the end
        const std::size_t wordColumns = DisplayColumns(word);
        if (!lines.empty() || used > 0) {
            if (used + blanks.size() + wordColumns > columns && used > indent) {
                lines.push_back(std::move(line));
                line.assign(indent, ' ');
                used = indent;
                blanks = {};
            }
        }
        line += blanks;
        used += blanks.size();
        // A word wider than a line is cut over as many lines as it needs.
        while (used + DisplayColumns(word) > columns) {
            const std::size_t room = columns > used ? columns - used : 0;
            std::size_t bytes = FittingBytes(word, room);
            if (bytes == 0 && used <= indent)
                bytes = Next(word).Bytes;  // a character wider than the whole line
            line += word.substr(0, bytes);
            word.remove_prefix(bytes);
            lines.push_back(std::move(line));
            line.assign(indent, ' ');
            used = indent;
        }
        line += word;
        used += DisplayColumns(word);
    }
    if (used > 0 || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace dln7w
