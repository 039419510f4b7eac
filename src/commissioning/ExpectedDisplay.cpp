/*
 * Turns numbers, dashes and firmware versions into segment masks by table lookup. A digit's
 * seven-bit pattern goes into the low byte for the right digit or eight bits higher for the middle
 * one; bits 7 and 15, free in both patterns, light the column. A mask of 0 stands for a value that
 * cannot be shown.
 */
#include "commissioning/ExpectedDisplay.h"

#include <array>

namespace dln7w {
namespace {

// A..G = bits 0..6.
constexpr std::array<uint8_t, 10> DigitPatterns{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr int MiddleShift = 8;
constexpr SegmentMask ColumnSegments = (1u << 7) | (1u << 15);
constexpr uint8_t SegmentG = 0x40;

}  // namespace

SegmentMask NumberSegments(int number) {
    if (number < 0 || number > LargestShownNumber)
        return 0;
    SegmentMask mask = DigitPatterns[static_cast<std::size_t>(number % 10)];
    if (number >= 10) {
        // For 105 the units give 0x6D, the tens 10 % 10 = 0 give 0x3F00 and the column 0x8080:
        // 0xBFED in all.
        const auto tens = static_cast<std::size_t>(number / 10 % 10);
        mask |= static_cast<SegmentMask>(DigitPatterns[tens] << MiddleShift);
    }
    if (number >= 100)
        mask |= ColumnSegments;
    return mask;
}

SegmentMask DashSegments() {
    return static_cast<SegmentMask>(SegmentG | (SegmentG << MiddleShift));
}

SegmentMask FirmwareSegments(const QString& version) {
    // Dots are dropped wherever they stand, so "1.2.3" and "12.3" both become 123; any other
    // character ends the attempt.
    QString digits;
    for (const QChar c : version) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c != u'.')
            return 0;
    }
    // Three digits fit only with a leading 1, the one thing the column can show.
    if (digits.isEmpty() || digits.size() > 3 || (digits.size() == 3 && digits.front() != u'1'))
        return 0;
    const auto at = [&digits](qsizetype i) {
        return DigitPatterns[static_cast<std::size_t>(digits.at(i).unicode() - u'0')];
    };
    const qsizetype n = digits.size();
    // Both digits shown once there are two: the middle one even when it is 0.
    SegmentMask mask = at(n - 1);
    if (n >= 2)
        mask |= static_cast<SegmentMask>(at(n - 2) << MiddleShift);
    if (n == 3)
        mask |= ColumnSegments;
    return mask;
}

QString ColourWord(LitColour colour) {
    switch (colour) {
        case LitColour::Green:
            return QStringLiteral("зелёным");
        case LitColour::Red:
            return QStringLiteral("красным");
        case LitColour::Any:
            break;
    }
    return QString();
}

}  // namespace dln7w
