// dln7w loadtest against the virtual panel: the frames it counts as sent are the frames the
// panel got, the count-down goes to the panel under test, and the verdict is the exit status.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <string>

#include "PanelProcess.h"
#include "cli/CliRun.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

class CliLoadTest : public CliTest {
  protected:
    // The number after `label` in the summary; -1 when the line is missing.
    static long long Figure(const std::vector<std::string>& out, const std::string& label) {
        for (const std::string& line : out) {
            if (const auto at = line.find(label); at != std::string::npos)
                return std::stoll(line.substr(at + label.size()));
        }
        return -1;
    }
};

// Whether the schedule is met depends on a shared machine's timing: the verdict is checked
// against the figures (their rule has a table of its own), the frames against the wire.
TEST_F(CliLoadTest, CountsWhatThePanelGotAndSaysWhetherItHeld) {
    StartPanel();
    const CliResult r = Run({"loadtest", "COM241", "--address", "5", "--duration", "2"});
    const bool held = Containing(r.Out, "Итог: выдержан").size() == 1;
    EXPECT_EQ(r.Status, held ? 0 : 1) << r.Errors;
    EXPECT_EQ(Containing(r.Out, "Итог: ").size(), 1u);
    const long long scheduled = Figure(r.Out, "По расписанию: ");
    EXPECT_GT(scheduled, 600);  // about 334 a second at the defaults (1000 ms, 3 ms)
    EXPECT_EQ(Figure(r.Out, "Потерь связи: "), 0);
    const long long sent = Figure(r.Out, "Отправлено кадров: ");
    EXPECT_GT(sent, 0);
    EXPECT_LE(sent, scheduled + 1);
    // Not a frame per line: the load test's frames go to the journal only.
    EXPECT_TRUE(Containing(r.Out, "отправлено  ").empty());

    panel_->Stop();
    const auto frames = panel_->Lines("FRAME ");
    EXPECT_EQ(static_cast<long long>(frames.size()), sent);
    // The count-down in red to 5 from 88; every other frame red to another address.
    std::vector<std::string> countdown;
    for (const auto& line : frames) {
        auto f = LineFields(line);
        EXPECT_EQ(f["kind"], "red");
        EXPECT_EQ(f["status"], "OK");
        if (f["addr"] == "5")
            countdown.push_back(f["value"]);
    }
    ASSERT_GE(countdown.size(), 2u);
    EXPECT_EQ(countdown[0], "88");
    EXPECT_EQ(countdown[1], "87");
    EXPECT_LE(countdown.size(), 3u);
    EXPECT_EQ(Containing(JournalMessages(), "Отправлена команда: ").size(),
              static_cast<std::size_t>(sent));
}

TEST_F(CliLoadTest, OptionsChooseColourStartAndPeriods) {
    StartPanel();
    const CliResult r = Run({"loadtest", "COM241", "--address", "9", "--green", "--value", "300",
                             "--interval", "200", "--pause", "0", "--duration", "1"});
    EXPECT_EQ(r.Status, Containing(r.Out, "Итог: выдержан").empty() ? 1 : 0) << r.Errors;
    // No pauses: count-down frames only, every 200 ms from 300 mod 256 = 44.
    const auto frames = StopPanelAndTakeFrames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_LE(frames.size(), 6u);
    EXPECT_EQ(frames[0], CompactFrame(9, CmdDisplayGreen, 44));
    EXPECT_EQ(frames[1], CompactFrame(9, CmdDisplayGreen, 43));
    EXPECT_EQ(Figure(r.Out, "Отправлено кадров: "), static_cast<long long>(frames.size()));
}

// A line that takes no more: the port's buffer is full before the test begins (a pty does not
// pace bytes at the line's speed, so the test fills it), the writer's second of line time fills
// next, and then frames are refused. The verdict says so.
TEST_F(CliLoadTest, ALineThatCannotKeepUpFails) {
    PtyPair pty;
    folder_.Register(pty);
    const int slave = open(pty.SlavePath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const std::vector<char> block(256, 'x');
    while (write(slave, block.data(), block.size()) > 0) {
    }
    close(slave);
    const CliResult r = Run({"loadtest", "COM241", "--address", "5", "--duration", "3"});
    EXPECT_EQ(r.Status, 1) << r.Errors;
    EXPECT_EQ(Containing(r.Out, "Итог: не выдержан").size(), 1u);
    EXPECT_GT(Figure(r.Out, "не отправлено: "), 0);
    EXPECT_EQ(Figure(r.Out, "Потерь связи: "), 0);
}

TEST_F(CliLoadTest, InterruptEndsWithASummary) {
    StartPanel();
    auto run = Start({"loadtest", "COM241", "--address", "5"});
    EXPECT_NE(run->WaitFor("", 10s).find("Подключено к COM241"), std::string::npos);
    std::this_thread::sleep_for(500ms);
    run->Signal(SIGINT);
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 130);
    EXPECT_EQ(Containing(out, "Итог: прерван").size(), 1u);
    const long long sent = Figure(out, "Отправлено кадров: ");
    EXPECT_GT(sent, 0);
    // Frames still waiting when the port closed are counted, never lost without a word.
    EXPECT_EQ(static_cast<long long>(StopPanelAndTakeFrames().size()), sent);
}

TEST_F(CliLoadTest, LostLinkEndsItWithItsStatus) {
    StartPanel();
    auto run = Start({"loadtest", "COM241", "--address", "5"});
    EXPECT_NE(run->WaitFor("", 10s).find("Подключено к COM241"), std::string::npos);
    std::this_thread::sleep_for(500ms);
    panel_->Stop();  // the panel goes, and its pseudo-terminal with it
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 4);
    EXPECT_EQ(Containing(out, "Потеряна связь с COM241").size(), 1u);
    EXPECT_EQ(Containing(out, "Итог: не выдержан, потеряна связь").size(), 1u);
    EXPECT_EQ(Figure(out, "Потерь связи: "), 1);
}

}  // namespace
}  // namespace dln7w::test
