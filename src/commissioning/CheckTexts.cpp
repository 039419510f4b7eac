/*
 * Turns the step list and the state of a running check into the sentences shown to the operator.
 * Counts, step names and expected pictures are taken from the steps and the check, so only the
 * fixed wording lives here.
 */
#include "commissioning/CheckTexts.h"

#include "commissioning/CheckSteps.h"

namespace dln7w {

QString PanelCheckHelpText() {
    // The number of steps does not depend on the address, so 0 serves just to count them.
    return QStringLiteral(
               "%1 шага: все сегменты зелёным и красным, погашенное табло, восьмёрки, прочерки, "
               "каждый сегмент отдельно, каждая цифра в каждом разряде в обоих цветах, адрес и "
               "версия прошивки.\nEnter — как ожидалось, N или Backspace — дефект, R — отправить "
               "ещё раз, Esc — остановить.")
        .arg(PanelCheckSteps(0).size());
}

QString StepHeading(const PanelCheck& check) {
    // StepIndex() counts from 0: index 4 is shown as step 5.
    return QStringLiteral("Шаг %1 из %2. %3")
        .arg(check.StepIndex() + 1)
        .arg(check.StepCount())
        .arg(check.CurrentStep().Name);
}

// The address and firmware steps are the ones with Exact false, so they get the extra word.
QString ExpectedText(const ExpectedDisplay& expected) {
    return QStringLiteral("Ожидается: ") + expected.Text +
           (expected.Exact ? QString() : QStringLiteral(" (рисунок примерный)"));
}

QString TallyText(const PanelCheck& check) {
    return check.Automatic()
               ? QStringLiteral("Автоматический режим: шаги сменяются сами, без оценок.")
               : QStringLiteral("Без замечаний: %1, с дефектами: %2")
                     .arg(check.Passed())
                     .arg(check.Failed());
}

QString FirmwarePrompt() {
    return QStringLiteral("Версия прошивки, которую показывает табло:");
}

QString DefectNotePrompt() {
    return QStringLiteral("Замечание (можно оставить пустым):");
}

}  // namespace dln7w
