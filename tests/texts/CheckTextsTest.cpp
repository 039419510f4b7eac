// The panel check's texts, made from the values a front end reads off the check.

#include <gtest/gtest.h>

#include <string>

#include "texts/CheckTexts.h"

namespace dln7w {
namespace {

TEST(CheckTexts, StepExpectationAndTally) {
    // The index counts from 0, the heading from 1.
    EXPECT_EQ(StepHeading(4, 43, "Сегмент 2: единицы, верх справа (B)"),
              "Шаг 5 из 43. Сегмент 2: единицы, верх справа (B)");
    EXPECT_EQ(ExpectedText("горят все сегменты, зелёные", true),
              "Ожидается: горят все сегменты, зелёные");
    EXPECT_EQ(ExpectedText("версия прошивки", false),
              "Ожидается: версия прошивки (рисунок примерный)");
    EXPECT_EQ(TallyText(false, 3, 1), "Без замечаний: 3, с дефектами: 1");
    // Automatic: no verdicts to count.
    EXPECT_EQ(TallyText(true, 3, 1), "Автоматический режим: шаги сменяются сами, без оценок.");
}

TEST(CheckTexts, HelpCountsTheStepsAndNamesTheKeys) {
    const std::string help = PanelCheckHelpText(43);
    EXPECT_EQ(help.rfind("43 шага: все сегменты", 0), 0u) << help;
    const std::size_t paragraph = help.find('\n');
    ASSERT_NE(paragraph, std::string::npos);
    EXPECT_EQ(help.substr(paragraph + 1),
              "Enter — как ожидалось, N или Backspace — дефект, R — отправить ещё раз, Esc — "
              "остановить.");
    EXPECT_EQ(FirmwarePrompt(), "Версия прошивки, которую показывает табло:");
    EXPECT_EQ(DefectNotePrompt(), "Замечание (можно оставить пустым):");
}

}  // namespace
}  // namespace dln7w
