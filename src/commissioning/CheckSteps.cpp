#include "commissioning/CheckSteps.h"

#include "protocol/CommandFrame.h"
#include "protocol/FrameMeaning.h"

namespace dln7w {
namespace {

// 188 lights the column and both eights: every segment.
constexpr uint16_t AllLitNumber = 188;

void AddWholeDisplaySteps(std::vector<CheckStep>& steps) {
    for (const LitColour colour : {LitColour::Green, LitColour::Red}) {
        const uint8_t command = colour == LitColour::Green ? CmdDisplayGreen : CmdDisplayRed;
        steps.push_back({QStringLiteral("Все сегменты ") + ColourWord(colour),
                         {{command, AllLitNumber}},
                         {AllSegments, colour,
                          QStringLiteral("горят все 16 сегментов (188), цвет — ") +
                              (colour == LitColour::Green ? QStringLiteral("зелёный")
                                                          : QStringLiteral("красный"))},
                         false});
    }
    steps.push_back({QStringLiteral("Табло погашено"),
                     {{CmdDisplayOff, 0}},
                     {0, LitColour::Any, QStringLiteral("не горит ни один сегмент")},
                     false});
    steps.push_back(
        {QStringLiteral("Восьмёрки"),
         {{CmdShowEights, 0}},
         {AllSegments, LitColour::Any, QStringLiteral("горят все 16 сегментов, цвет любой")},
         false});
    steps.push_back({QStringLiteral("Прочерки"),
                     {{CmdShowDashes, 0}},
                     {DashSegments(), LitColour::Any,
                      QStringLiteral("прочерки в десятках и единицах, цвет любой")},
                     false});
}

void AddSegmentSteps(std::vector<CheckStep>& steps) {
    for (int segment = 0; segment < SegmentCount; ++segment) {
        const auto command = static_cast<uint8_t>(CmdSegmentBase + segment);
        // Off first, so that the segment stands alone whether the panel adds it to what it
        // shows or replaces that.
        steps.push_back({QString::fromStdString(CommandText(command, 0)),
                         {{CmdDisplayOff, 0}, {command, 0}},
                         {static_cast<SegmentMask>(1u << segment), LitColour::Any,
                          QStringLiteral("горит только сегмент «%1», цвет любой")
                              .arg(QString::fromStdString(SegmentName(segment)))},
                         false});
    }
}

// Step k shows 1, k and k+5: every digit passes through the middle and the right position,
// the two always differ (a swapped or miswired digit shows), and with all three positions lit
// no rule for leading zeros plays a part.
void AddDigitSteps(std::vector<CheckStep>& steps) {
    for (const LitColour colour : {LitColour::Green, LitColour::Red}) {
        const uint8_t command = colour == LitColour::Green ? CmdDisplayGreen : CmdDisplayRed;
        for (int k = 0; k < 10; ++k) {
            const int number = 100 + 10 * k + (k + 5) % 10;
            steps.push_back({QStringLiteral("Число %1 %2").arg(number).arg(ColourWord(colour)),
                             {{command, static_cast<uint16_t>(number)}},
                             {NumberSegments(number), colour,
                              QStringLiteral("%1 %2: %3 в десятках, %4 в единицах")
                                  .arg(number)
                                  .arg(ColourWord(colour))
                                  .arg(k)
                                  .arg((k + 5) % 10)},
                             false});
        }
    }
}

}  // namespace

QString StepQuestion(const CheckStep& step) {
    return QStringLiteral("Табло показывает: %1?").arg(step.Expected.Text);
}

std::vector<CheckStep> PanelCheckSteps(uint8_t address, const QString& firmware) {
    std::vector<CheckStep> steps;
    AddWholeDisplaySteps(steps);
    AddSegmentSteps(steps);
    AddDigitSteps(steps);
    // How the panel writes its address and version is its own: the picture is only a hint,
    // drawn as a number is, and the words say the same digits.
    steps.push_back(
        {QStringLiteral("Адрес"),
         {{CmdShowAddress, 0}},
         {NumberSegments(address), LitColour::Any, QStringLiteral("адрес %1").arg(address), false},
         false});
    steps.push_back(
        {QStringLiteral("Версия прошивки"),
         {{CmdShowFirmware, 0}},
         firmware.isEmpty()
             ? ExpectedDisplay{0, LitColour::Any,
                               QStringLiteral("версия прошивки (её нужно будет вписать)"), false}
             : ExpectedDisplay{FirmwareSegments(firmware), LitColour::Any,
                               QStringLiteral("версия прошивки %1").arg(firmware), false},
         true});
    return steps;
}

}  // namespace dln7w
