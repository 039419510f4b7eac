// dln7w check against the virtual panel: every step's frames on the wire in order, the keys of
// the dialog on a terminal (on a Russian layout too), the report saved, the terminal left as it
// was, and no waiting for a key that cannot come.

#include <gtest/gtest.h>

#include <termios.h>

#include <csignal>
#include <fstream>
#include <string>

#include "cli/CliRun.h"
#include "commissioning/CheckSteps.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

class CliCheck : public CliTest {
  protected:
    // Reads the terminal until step `n`'s heading has been drawn.
    static bool WaitForStep(ChildProcess& run, int n) {
        const std::string heading = "Шаг " + std::to_string(n) + " из ";
        return run.WaitFor(heading, 10s).rfind(heading, 0) == 0;
    }

    static void ExpectTerminalRestored(const ChildProcess& run) {
        termios settings{};
        ASSERT_TRUE(run.TerminalSettings(settings));
        EXPECT_NE(settings.c_lflag & ICANON, 0u);
        EXPECT_NE(settings.c_lflag & ECHO, 0u);
    }
};

// Every step's frames in order, as the check's own table has them.
std::vector<std::string> StepFrames(uint8_t address, int steps) {
    std::vector<std::string> frames;
    const auto all = PanelCheckSteps(address);
    for (int i = 0; i < steps; ++i) {
        for (const PanelCommand& c : all[static_cast<std::size_t>(i)].Commands)
            frames.push_back(CompactFrame(address, c.Command, c.Value));
    }
    return frames;
}

TEST_F(CliCheck, AutomaticSweepSendsEveryStepAndSavesTheReport) {
    StartPanel();
    const CliResult r =
        Run({"check", "COM241", "--address", "3", "--auto", "0.02", "--firmware", "1.0"});
    EXPECT_EQ(r.Status, 0) << r.Errors;
    const int steps = static_cast<int>(PanelCheckSteps(3).size());
    EXPECT_EQ(StopPanelAndTakeFrames(), StepFrames(3, steps));
    EXPECT_EQ(Containing(r.Out, " из 43. ").size(), 43u);
    // Without a terminal the faces are drawn without colour: dots for dark segments.
    EXPECT_EQ(Containing(r.Out, "\x1b[").size(), 0u);
    const auto outcome = Containing(r.Out, "Проверка табло 03 (автоматически): показано 43 из 43");
    ASSERT_EQ(outcome.size(), 1u);
    const auto pages = Reports(".html", "check-");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(outcome[0].find(pages[0]), std::string::npos);
    EXPECT_NE(ReadWhole(pages[0]).find("1.0"), std::string::npos);
    ASSERT_EQ(Reports(".csv", "check-").size(), 1u);
    // The panel's outcome on a sheet of the bus of its own: no sheet had the address yet.
    const auto sheets = Reports(".csv", "bus-COM241");
    ASSERT_EQ(sheets.size(), 1u);
    const std::string sheet = ReadCsv(sheets[0]);
    EXPECT_NE(sheet.find("\"03 (03)\"\t\"\"\t\"—\"\t\"без оценки\""), std::string::npos) << sheet;
    EXPECT_EQ(Containing(r.Out, "лист шины: " + Reports(".html", "bus-COM241")[0]).size(), 1u);
}

// The report folder cannot be made (a file stands where it would go): the check still ends,
// says where its report did not go, and the status tells it apart from a verdict.
TEST_F(CliCheck, AReportNotSavedHasAStatusOfItsOwn) {
    StartPanel();
    const std::string blocked = scratch_.Path() + "/not-a-folder";
    std::ofstream(blocked) << "x";
    setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    const CliResult r = Run({"check", "COM241", "--address", "3", "--auto", "0.01"});
    EXPECT_EQ(r.Status, 5) << r.Errors;
    EXPECT_EQ(Containing(r.Out, "показано 43 из 43 шагов, отчёт не сохранён: ").size(), 1u);
}

TEST_F(CliCheck, WithoutATerminalOnlyTheSweepRuns) {
    StartPanel();
    const CliResult r = Run({"check", "COM241", "--address", "3"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Errors.find("--auto"), std::string::npos);
    panel_->Stop();
    EXPECT_TRUE(panel_->Lines("OPEN ").empty()) << "the port was never opened";
    EXPECT_TRUE(Reports(".csv", "").empty());
}

TEST_F(CliCheck, EveryStepJudgedAsShownPasses) {
    StartPanel();
    auto run = StartOnTerminal({"check", "COM241", "--address", "0"});
    for (int step = 1; step <= 43; ++step) {
        ASSERT_TRUE(WaitForStep(*run, step)) << step;
        run->WriteInput(step % 2 == 0 ? "\r\n" : "\r");  // a pedal's CR LF is one Enter
    }
    // The version typed at the last step, as the dialog asks for it.
    run->WriteInput("1.0\r");
    EXPECT_EQ(run->WaitFor("Версия прошивки", 10s),
              "Версия прошивки, которую показывает табло: 1.0");
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 0);
    EXPECT_EQ(Containing(out, "Проверка табло 00: 43 из 43 шагов без замечаний").size(), 1u);
    ExpectTerminalRestored(*run);
    EXPECT_EQ(StopPanelAndTakeFrames(), StepFrames(0, 43));
    ASSERT_EQ(Reports(".csv", "check-").size(), 1u);
    EXPECT_NE(ReadWhole(Reports(".html", "check-")[0]).find("1.0"), std::string::npos);
}

// --firmware is the dialog's "Ожидаемая прошивка": the last step draws it, "as shown" takes it
// for the panel's version, and nothing is asked.
TEST_F(CliCheck, TheExpectedFirmwareAnswersTheLastStep) {
    StartPanel();
    auto run = StartOnTerminal({"check", "COM241", "--address", "0", "--firmware", "1.2"});
    for (int step = 1; step <= 43; ++step) {
        ASSERT_TRUE(WaitForStep(*run, step)) << step;
        run->WriteInput("\r");
    }
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 0);
    EXPECT_EQ(Containing(out, "Ожидается: версия прошивки 1.2").size(), 1u);
    EXPECT_TRUE(Containing(out, "Версия прошивки, которую показывает табло").empty());
    const auto sheets = Reports(".csv", "bus-COM241");
    ASSERT_EQ(sheets.size(), 1u);
    const std::string sheet = ReadCsv(sheets[0]);
    EXPECT_NE(sheet.find("\"00 (00)\"\t\"1.2\"\t\"—\"\t\"годен\""), std::string::npos) << sheet;
}

// N on a Russian layout is "т"; a note typed with a correction; a cursor key is no answer;
// R sends the step again; Esc stops, and the report keeps what was done.
TEST_F(CliCheck, KeysOfTheDialogOnATerminal) {
    StartPanel();
    auto run = StartOnTerminal({"check", "COM241", "--address", "0", "--firmware", "1.0"});
    ASSERT_TRUE(WaitForStep(*run, 1));
    run->WriteInput("\x1b[A");  // up: ignored
    run->WriteInput("т");
    run->WriteInput("сколх\x7f\r");
    EXPECT_EQ(run->WaitFor("Замечание", 10s), "Замечание (можно оставить пустым): сколх\b \b");
    ASSERT_TRUE(WaitForStep(*run, 2));
    run->WriteInput("r");
    run->WriteInput("\r");
    ASSERT_TRUE(WaitForStep(*run, 3));
    run->WriteInput("\x1b");
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 1);
    ExpectTerminalRestored(*run);
    // Step 1 once, step 2 twice (R), step 3 once.
    auto expected = StepFrames(0, 3);
    const auto step2 = StepFrames(0, 2).back();
    expected.insert(expected.begin() + 2, step2);
    EXPECT_EQ(StopPanelAndTakeFrames(), expected);
    const auto csv = Reports(".csv", "check-");
    ASSERT_EQ(csv.size(), 1u);
    const std::string report = ReadCsv(csv[0]);
    EXPECT_NE(report.find("\"дефект\"\t\"скол\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"как ожидалось\""), std::string::npos);
    EXPECT_NE(report.find("\"не оценён\""), std::string::npos);
    EXPECT_NE(ReadWhole(Reports(".html", "check-")[0]).find("остановлена оператором"),
              std::string::npos);
}

TEST_F(CliCheck, InterruptKeepsTheReportAndTheTerminal) {
    StartPanel();
    auto run = StartOnTerminal({"check", "COM241", "--address", "0"});
    ASSERT_TRUE(WaitForStep(*run, 1));
    run->WriteInput("\r");
    ASSERT_TRUE(WaitForStep(*run, 2));
    run->Signal(SIGINT);
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 130);
    ExpectTerminalRestored(*run);
    EXPECT_EQ(Containing(out, "прервана (остановлена оператором)").size(), 1u);
    ASSERT_EQ(Reports(".csv", "check-").size(), 1u);
    // The sheet is saved and says why it is incomplete.
    const auto sheets = Reports(".csv", "bus-COM241");
    ASSERT_EQ(sheets.size(), 1u);
    const std::string sheet = ReadCsv(sheets[0]);
    EXPECT_NE(sheet.find("\"Отчёт неполный\"\t\"нажато Ctrl+C\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"прервана\""), std::string::npos) << sheet;
    EXPECT_EQ(Containing(JournalMessages(), "Отключено COM241").size(), 1u);
}

TEST_F(CliCheck, LostLinkEndsTheCheckWithItsStatus) {
    StartPanel();
    auto run = StartOnTerminal({"check", "COM241", "--address", "0"});
    ASSERT_TRUE(WaitForStep(*run, 1));
    panel_->Stop();
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 4);
    ExpectTerminalRestored(*run);
    EXPECT_EQ(Containing(out, "прервана (потеряна связь)").size(), 1u);
    ASSERT_EQ(Reports(".csv", "check-").size(), 1u);
}

}  // namespace
}  // namespace dln7w::test
