/*
 * Converts numbers and dashes into sixteen-bit segment masks, and segments and colours into
 * Russian words. The right digit occupies the low byte and the middle digit the high byte; the
 * spare top bit of each byte is a stroke of the leading column.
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
    // For 105 the units give 0x6D, the tens digit 0 gives 0x3F00 and the column adds 0x8080, so
    // the mask is 0xBFED. The tens are drawn from 10 upwards, which keeps the zero in 105 but
    // leaves 5 as a single digit.
    SegmentMask mask = DigitPatterns[static_cast<std::size_t>(number % 10)];
    if (number >= 10) {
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

QString SegmentName(int segment) {
    static const std::array<const char16_t*, 7> strokes{
        u"верх (A)",         u"правый верхний (B)", u"правый нижний (C)", u"низ (D)",
        u"левый нижний (E)", u"левый верхний (F)",  u"середина (G)"};
    // Both column strokes must be handled before the table lookup: 7 and 15 leave remainder 7, one
    // past its last entry.
    if (segment == 7)
        return QStringLiteral("старший разряд, верхняя черта");
    if (segment == 15)
        return QStringLiteral("старший разряд, нижняя черта");
    if (segment < 0 || segment > 15)
        return QString();
    const QString digit = segment < 7 ? QStringLiteral("единицы") : QStringLiteral("десятки");
    return digit + QStringLiteral(", ") +
           QString::fromUtf16(strokes[static_cast<std::size_t>(segment % 8)]);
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
