/*
 * Puts a display command and its value into words for a reader, in English or Russian, and into a
 * short fixed keyword for its kind. DescribeCommand picks the word table once, handles the named
 * commands in a switch and then tries the range of segment commands, with DescribeSegment naming
 * the segment. What fits neither is reported as unknown with its number, so any command byte gives
 * a text.
 */
#include "panel/CommandText.h"

#include "protocol/CommandFrame.h"

namespace dln7w::panel {

namespace {

// The tables below fill these fields by position. A new field needs its word at the same place in
// both; a missing last word would be a null pointer, from which no std::string can be built.
struct Words {
    const char* Off;
    const char* Green;
    const char* Red;
    const char* SetAddress;
    const char* Segment;
    const char* ShowAddress;
    const char* Eights;
    const char* Dashes;
    const char* Firmware;
    const char* Unknown;
    const char* Value;
    const char* RightDigit;
    const char* MiddleDigit;
    const char* Column;
    const char* UpperStroke;
    const char* LowerStroke;
};

constexpr Words English{"display off",      "green",           "red",          "set address",
                        "segment",          "show address",    "all eights",   "dashes",
                        "firmware version", "unknown command", "value",        "right digit",
                        "middle digit",     "leading column",  "upper stroke", "lower stroke"};

constexpr Words Russian{
    "погасить табло", "зелёный",       "красный",       "новый адрес",     "сегмент",
    "вывести адрес",  "все восьмёрки", "прочерки",      "версия прошивки", "неизвестная команда",
    "значение",       "правая цифра",  "средняя цифра", "старший разряд",  "верхний штрих",
    "нижний штрих"};

const Words& For(Language lang) {
    // Any language other than Russian falls back to English. The tables are static, so the
    // reference stays valid.
    return lang == Language::Russian ? Russian : English;
}

// Commands whose value field the panel ignores.
std::string WithIgnoredValue(std::string text, uint16_t value, const Words& w) {
    // A nonzero value is still shown, because it was in the frame: display off with 5 reads
    // "display off, value 5", with 0 just "display off".
    if (value != 0)
        text += std::string(", ") + w.Value + " " + std::to_string(value);
    return text;
}

}  // namespace

std::string DescribeSegment(int segment, Language lang) {
    const Words& w = For(lang);
    // Numbers 7 and 15 would be the eighth letter of each group of eight, but they are the two
    // strokes of the leading column, so they are taken out before the letters are worked out.
    if (segment == 7)
        return std::string(w.Column) + ", " + w.UpperStroke;
    if (segment == 15)
        return std::string(w.Column) + ", " + w.LowerStroke;
    // The remainder gives the letter and the half gives the digit: segment 10 has 10 % 8 = 2, so
    // it is "middle digit, C".
    const char letter = static_cast<char>('A' + segment % 8);
    return std::string(segment < 8 ? w.RightDigit : w.MiddleDigit) + ", " + letter;
}

std::string DescribeCommand(uint8_t command, uint16_t value, Language lang) {
    const Words& w = For(lang);
    const std::string number = std::to_string(value);
    switch (command) {
        case CmdDisplayOff:
            return WithIgnoredValue(w.Off, value, w);
        case CmdDisplayGreen:
            return std::string(w.Green) + " " + number;
        case CmdDisplayRed:
            return std::string(w.Red) + " " + number;
        case CmdSetAddress: {
            // The panel keeps an 8-bit address: the value is taken modulo 256.
            std::string text = std::string(w.SetAddress) + " " + std::to_string(value % 256);
            // The full value is added only when the address differs from it: 300 gives "set
            // address 44 (value 300)".
            if (value > 255)
                text += std::string(" (") + w.Value + " " + number + ")";
            return text;
        }
        case CmdShowAddress:
            return WithIgnoredValue(w.ShowAddress, value, w);
        case CmdShowEights:
            return WithIgnoredValue(w.Eights, value, w);
        case CmdShowDashes:
            return WithIgnoredValue(w.Dashes, value, w);
        case CmdShowFirmware:
            return WithIgnoredValue(w.Firmware, value, w);
        default:
            break;
    }
    // Reached only by commands the switch does not name. The sum is worked out in int, so the
    // upper bound cannot wrap at 256.
    if (command >= CmdSegmentBase && command < CmdSegmentBase + SegmentCount) {
        const int segment = command - CmdSegmentBase;
        // Segment 10 with value 0 reads "segment 10 (middle digit, C)".
        return WithIgnoredValue(std::string(w.Segment) + " " + std::to_string(segment) + " (" +
                                    DescribeSegment(segment, lang) + ")",
                                value, w);
    }
    return WithIgnoredValue(std::string(w.Unknown) + " " + std::to_string(command), value, w);
}

// The keywords do not depend on the language. They are string literals, so the returned view stays
// valid. The segment range has to match the one in DescribeCommand, or the two would disagree
// about a command.
std::string_view CommandKind(uint8_t command) {
    switch (command) {
        case CmdDisplayOff:
            return "off";
        case CmdDisplayGreen:
            return "green";
        case CmdDisplayRed:
            return "red";
        case CmdSetAddress:
            return "set_address";
        case CmdShowAddress:
            return "show_address";
        case CmdShowEights:
            return "eights";
        case CmdShowDashes:
            return "dashes";
        case CmdShowFirmware:
            return "firmware";
        default:
            break;
    }
    if (command >= CmdSegmentBase && command < CmdSegmentBase + SegmentCount)
        return "segment";
    return "unknown";
}

}  // namespace dln7w::panel
