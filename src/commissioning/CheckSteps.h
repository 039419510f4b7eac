#pragma once
// The fixed steps of a panel check: the frames each step sends and what the panel should show
// after them.

#include <cstdint>
#include <vector>

#include <QString>

#include "commissioning/ExpectedDisplay.h"

namespace dln7w {

struct PanelCommand {
    uint8_t Command = 0;
    uint16_t Value = 0;
    bool operator==(const PanelCommand&) const = default;
};

struct CheckStep {
    QString Name;                        // "Сегмент 3: правая цифра, низ (D)"
    std::vector<PanelCommand> Commands;  // sent in order to the panel under test
    ExpectedDisplay Expected;
    bool ShowsFirmware = false;  // the panel shows its version here
};

// What the operator is asked at a step: "Табло показывает: адрес 12?", made of the same words
// as the step's expected text, so that text, question and picture never disagree.
QString StepQuestion(const CheckStep& step);

// Every step, in order, for the panel at `address`: all segments in each colour, off, eights,
// dashes, each segment alone (named as the exchange window names its command), every digit in
// each position in each colour, the address, the firmware version (drawn as `firmware` when
// the operator expects one; otherwise read off the panel and typed).
std::vector<CheckStep> PanelCheckSteps(uint8_t address, const QString& firmware = {});

}  // namespace dln7w
