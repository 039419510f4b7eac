#pragma once
// What the panel should show: which of its sixteen segments are lit, and in which colour.

#include <cstdint>

#include <QString>

namespace dln7w {

// Bit n is segment n of the segment command: 0..6 segments A..G of the right digit, 7 the
// leading column's upper stroke, 8..14 A..G of the middle digit, 15 the column's lower stroke.
using SegmentMask = uint16_t;

inline constexpr SegmentMask AllSegments = 0xFFFF;
inline constexpr int LargestShownNumber = 199;

enum class LitColour : uint8_t {
    Green,
    Red,
    Any,  // the panel chooses; the operator does not judge the colour
};

struct ExpectedDisplay {
    SegmentMask Lit = 0;
    LitColour Colour = LitColour::Any;
    // What to look for, in words ("горят все сегменты, зелёные"); also the report's column.
    QString Text;
    // The picture shows exactly what the panel shows; false: it is a hint and Text rules.
    bool Exact = true;
};

// The segments of a number 0..199 as the panel shows it: the column lit for 100..199, the
// middle digit dark below 10.
SegmentMask NumberSegments(int number);
// Segments G of both digits.
SegmentMask DashSegments();
// A firmware version as the panel shows it, its digits without the dot: "1.0" on the two
// digits as "10", "0.5" as "05", "1.2.3" as "123" (the column stands for a leading 1). None
// (0) for a version it cannot show so.
SegmentMask FirmwareSegments(const QString& version);
// "зелёным", "красным", "" for Any.
QString ColourWord(LitColour colour);

}  // namespace dln7w
