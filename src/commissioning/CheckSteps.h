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
    QString Name;                        // "Сегмент 3: единицы, низ (D)"
    std::vector<PanelCommand> Commands;  // sent in order to the panel under test
    ExpectedDisplay Expected;
    bool ShowsFirmware = false;  // the operator reads the version off the panel here
};

// Every step, in order, for the panel at `address`: all segments in each colour, off, eights,
// dashes, each segment alone, every digit in each position in each colour, the address, the
// firmware version.
std::vector<CheckStep> PanelCheckSteps(uint8_t address);

}  // namespace dln7w
