#pragma once
// What the panel check tells the operator about its steps, the same in every front end.
//
// Thread safety: pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace dln7w {

// What a check of `steps` steps covers, and which key does what: two paragraphs.
std::string PanelCheckHelpText(std::size_t steps);
// "Шаг 5 из 43. Сегмент 2: …": step `index` (from 0) of `count`, by its name.
std::string StepHeading(int index, int count, std::string_view name);
// "Ожидается: …" and the face in words, with a word when the picture is not `exact`.
std::string ExpectedText(std::string_view face, bool exact);
// The verdicts so far, or that the steps change by themselves when `automatic`.
std::string TallyText(bool automatic, int passed, int failed);
// Asked when the step shows the firmware version.
std::string FirmwarePrompt();
// Asked for a defect; the answer may stay empty.
std::string DefectNotePrompt();

}  // namespace dln7w
