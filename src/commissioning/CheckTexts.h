#pragma once
// What the panel check tells the operator about its steps, the same in every front end.

#include <QString>

#include "commissioning/ExpectedDisplay.h"
#include "commissioning/PanelCheck.h"

namespace dln7w {

// What the check covers and which key does what.
QString PanelCheckHelpText();
// "Шаг 5 из 43. Сегмент 2: …"
QString StepHeading(const PanelCheck& check);
// "Ожидается: …", with a word when the picture is only a hint.
QString ExpectedText(const ExpectedDisplay& expected);
// The verdicts so far, or that the steps change by themselves.
QString TallyText(const PanelCheck& check);
// Asked when the step shows the firmware version.
QString FirmwarePrompt();
// Asked for a defect; the answer may stay empty.
QString DefectNotePrompt();

}  // namespace dln7w
