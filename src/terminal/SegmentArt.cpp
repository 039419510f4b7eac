#include "terminal/SegmentArt.h"

#include <cstring>

namespace dln7w {

namespace {

constexpr const char* DarkColour = "\x1b[90m";
constexpr const char* GreenColour = "\x1b[1;92m";
constexpr const char* RedColour = "\x1b[1;91m";
constexpr const char* NeutralColour = "\x1b[1;97m";
constexpr const char* ResetColour = "\x1b[0m";
// Without colour a dark segment still shows where it is.
constexpr char DarkGlyph = '.';

// One character cell: the segment that lights it (-1 for none) and its glyph.
struct Cell {
    int Segment;
    char Glyph;
};

// Segment numbers of the middle digit are those of the right digit + 8.
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;

void AddDigitRow(std::vector<Cell>& row, int line, int base) {
    if (line == 0) {
        row.insert(row.end(), {{-1, ' '}, {base + A, '_'}, {-1, ' '}});
    } else if (line == 1) {
        row.insert(row.end(), {{base + F, '|'}, {base + G, '_'}, {base + B, '|'}});
    } else {
        row.insert(row.end(), {{base + E, '|'}, {base + D, '_'}, {base + C, '|'}});
    }
}

std::vector<Cell> Row(int line) {
    std::vector<Cell> row;
    const int column = line == 1 ? 7 : (line == 2 ? 15 : -1);
    row.push_back({column, column < 0 ? ' ' : '|'});
    row.push_back({-1, ' '});
    AddDigitRow(row, line, 8);
    row.push_back({-1, ' '});
    AddDigitRow(row, line, 0);
    return row;
}

const char* LitColourCode(ArtColour colour) {
    switch (colour) {
        case ArtColour::Red:
            return RedColour;
        case ArtColour::Neutral:
            return NeutralColour;
        case ArtColour::Green:
            break;
    }
    return GreenColour;
}

}  // namespace

std::vector<std::string> DrawSegments(uint16_t lit, ArtColour colour, DisplayStyle style) {
    const bool ansi = style == DisplayStyle::Colour;
    const char* litCode = LitColourCode(colour);
    std::vector<std::string> lines;
    for (int line = 0; line < DisplayLines; ++line) {
        std::string text;
        const char* current = nullptr;
        for (const Cell& cell : Row(line)) {
            const bool on = cell.Segment >= 0 && (lit >> cell.Segment) & 1u;
            if (!ansi) {
                text += on ? cell.Glyph : (cell.Segment >= 0 ? DarkGlyph : ' ');
                continue;
            }
            const char* wanted = on ? litCode : DarkColour;
            if (cell.Segment >= 0 && wanted != current) {
                text += wanted;
                current = wanted;
            }
            text += cell.Glyph;
        }
        if (ansi)
            text += ResetColour;
        lines.push_back(std::move(text));
    }
    return lines;
}

bool TerminalTakesEscapes(const char* noColor, const char* term) {
    if (noColor != nullptr && *noColor != '\0')
        return false;
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace dln7w
