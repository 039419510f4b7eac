/*
 * Builds the panel check's operator texts by joining fixed Russian phrases with the caller's
 * numbers and names; nothing is kept between calls.
 */
#include "texts/CheckTexts.h"

namespace dln7w {

std::string PanelCheckHelpText(std::size_t steps) {
    return std::to_string(steps) +
           " шага: все сегменты зелёным и красным, погашенное табло, восьмёрки, прочерки, "
           "каждый сегмент отдельно, каждая цифра в каждом разряде в обоих цветах, адрес и "
           "версия прошивки.\nEnter — как ожидалось, N или Backspace — дефект, R — отправить "
           "ещё раз, Esc — остановить.";
}

// `index` counts from 0 and `count` is a total, so only the index is raised: 4 of 43 reads "Шаг 5
// из 43. ".
std::string StepHeading(int index, int count, std::string_view name) {
    return "Шаг " + std::to_string(index + 1) + " из " + std::to_string(count) + ". " +
           std::string(name);
}

std::string ExpectedText(std::string_view face, bool exact) {
    return "Ожидается: " + std::string(face) + (exact ? "" : " (рисунок примерный)");
}

std::string TallyText(bool automatic, int passed, int failed) {
    // Without an operator's verdicts there is no tally to tell, so both counts are ignored here.
    if (automatic)
        return "Автоматический режим: шаги сменяются сами, без оценок.";
    return "Без замечаний: " + std::to_string(passed) + ", с дефектами: " + std::to_string(failed);
}

std::string FirmwarePrompt() {
    return "Версия прошивки, которую показывает табло:";
}

std::string DefectNotePrompt() {
    return "Замечание (можно оставить пустым):";
}

}  // namespace dln7w
