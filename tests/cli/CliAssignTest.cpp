// dln7w assign against the virtual panel with a live bus: factory-fresh panels at 00 brought
// on one at a time (add 0), each given its plan address from a terminal, the wire read off the
// panel's FRAME and ADDRESS lines; a plan refused before anything is sent; Ctrl+C mid-plan and
// the run that resumes it; an address another panel has; assign and check on one sheet.

#include <gtest/gtest.h>

#include <termios.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "PanelProcess.h"
#include "cli/CliRun.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

const std::string SitePlan =
    "Позиция;Серийный номер;Адрес;Прошивка\r\n"
    "Платформа 1;D7-0415;1;1.0\r\n"
    "\"Платформа 2, север\";;2;1.0\r\n"
    "Касса;D7-0420;3;1.0\r\n";

// A frame as the panel told it, and which of its panels acted on it.
struct WireFrame {
    std::string Hex;
    std::string Panels;  // "1", "0,1", "-" for none
    bool operator==(const WireFrame&) const = default;
};

void PrintTo(const WireFrame& f, std::ostream* os) {
    *os << f.Hex << " to " << f.Panels;
}

class CliAssign : public CliTest {
  protected:
    std::string WritePlan(const std::string& text) const {
        const std::string path = scratch_.Path() + "/plan.csv";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::unique_ptr<ChildProcess> StartAssign(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"assign", "COM241", "--plan", WritePlan(SitePlan)};
        args.insert(args.end(), extra.begin(), extra.end());
        return StartOnTerminal(args);
    }

    // A factory-fresh panel joins the live bus; `count` panels have joined since the start.
    void AddPanel(std::size_t count) {
        ASSERT_TRUE(panel_->Command("add 0"));
        ASSERT_TRUE(WaitUntil([&] { return panel_->Lines("PANEL added").size() >= count; }));
    }

    static bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Reads the terminal up to the line that starts with `prefix`.
    static void Expect(ChildProcess& run, const std::string& prefix) {
        ASSERT_EQ(run.WaitFor(prefix, 10s).rfind(prefix, 0), 0u) << "no line " << prefix;
    }

    // Row `row` (0-based) of the plan: the prompt, the serial scanned, the one-panel question
    // confirmed, the panel shows its address.
    void AddressRow(ChildProcess& run, std::size_t row, const std::string& serial) {
        static const char* const Positions[] = {"Платформа 1", "Платформа 2, север", "Касса"};
        Expect(run, std::string("Подключите табло «") + Positions[row] + "» одно на шину.");
        // A scanner types and ends with CR LF, which is one Enter.
        run.WriteInput(serial + "\r\n");
        Expect(run,
               "Команду «Новый адрес» получат все табло с адресом 0. К шине подключено "
               "ровно одно табло с этим адресом?");
        run.WriteInput("\r");
        Expect(run, "Табло показывает адрес " + std::to_string(row + 1) + "?");
        run.WriteInput("\r");  // the foot pedal
    }

    std::vector<WireFrame> Wire() const {
        std::vector<WireFrame> frames;
        for (const std::string& line : panel_->Lines("FRAME ")) {
            auto f = LineFields(line);
            frames.push_back({f["hex"], f["panels"]});
        }
        return frames;
    }

    // The panels' addresses when the panel program ended, by index.
    std::map<std::string, std::string> FinalAddresses() {
        panel_->Stop();
        std::map<std::string, std::string> addresses;
        for (const std::string& line : panel_->Lines("STATS panel ")) {
            auto f = LineFields(line);
            addresses[f["index"]] = f["address"];
        }
        return addresses;
    }

    // The one sheet of the bus, as text.
    std::string OnlySheet() const {
        const auto sheets = Reports(".csv", "bus-COM241");
        EXPECT_EQ(sheets.size(), 1u);
        return sheets.empty() ? std::string() : ReadCsv(sheets[0]);
    }

    static void ExpectTerminalRestored(const ChildProcess& run) {
        termios settings{};
        ASSERT_TRUE(run.TerminalSettings(settings));
        EXPECT_NE(settings.c_lflag & ICANON, 0u);
        EXPECT_NE(settings.c_lflag & ECHO, 0u);
    }
};

// "Новый адрес" from 00 to `to`, then "Вывести адрес" to `to`, both heard by panel `index`.
std::vector<WireFrame> Readdressed(std::size_t index, uint8_t to) {
    const std::string panel = std::to_string(index);
    return {{CompactFrame(0, CmdSetAddress, to), panel},
            {CompactFrame(to, CmdShowAddress, 0), panel}};
}

std::vector<WireFrame> Joined(std::initializer_list<std::vector<WireFrame>> parts) {
    std::vector<WireFrame> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(CliAssign, ThreeNewPanelsOneAtATimeThenACheckOnTheSameSheet) {
    StartPanel({"--commands"}, true);  // the first panel is on the bus, at 00
    auto run = StartAssign();
    AddressRow(*run, 0, "D7-0415");
    ASSERT_TRUE(WaitUntil([&] { return panel_->Lines("ADDRESS ").size() == 1; }));
    AddPanel(1);
    AddressRow(*run, 1, "");  // the plan knows no serial here: Enter alone
    AddPanel(2);
    AddressRow(*run, 2, "D7-0420");
    std::vector<std::string> out;
    ASSERT_EQ(run->Wait(&out, 10s), 0) << run->Errors();
    ExpectTerminalRestored(*run);
    EXPECT_EQ(Containing(out, "Позиций в плане: 3, назначено: 3; лист шины: ").size(), 1u);

    // Each panel took its address from 00 alone, once; nothing else went out.
    EXPECT_EQ(Wire(), Joined({Readdressed(0, 1), Readdressed(1, 2), Readdressed(2, 3)}));
    const auto moves = panel_->Lines("ADDRESS ");
    ASSERT_EQ(moves.size(), 3u);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        auto f = LineFields(moves[i]);
        EXPECT_EQ(f["index"], std::to_string(i));
        EXPECT_EQ(f["previous"], "0");
        EXPECT_EQ(f["address"], std::to_string(i + 1));
    }

    // The check of the second panel lands on the sheet its addressing made.
    const CliResult check = Run({"check", "COM241", "--address", "2", "--auto", "0.01"});
    EXPECT_EQ(check.Status, 0) << check.Errors;
    const std::string sheet = OnlySheet();
    EXPECT_NE(sheet.find("\"Платформа 2, север\"\t\"\"\t\"02 (02)\"\t\"1.0\"\t\"назначен\"\t"
                         "\"без оценки\""),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("\"Касса\"\t\"D7-0420\"\t\"03 (03)\"\t\"1.0\"\t\"назначен\"\t\"—\""),
              std::string::npos)
        << sheet;
    EXPECT_EQ(FinalAddresses(),
              (std::map<std::string, std::string>{{"0", "1"}, {"1", "2"}, {"2", "3"}}));
}

// With --yes no one-panel question is asked and every row says whose word that was; N offers
// the dialog's help: every panel's address shown, or the new address sent again.
TEST_F(CliAssign, FixtureGuaranteeAndWhatHelps) {
    StartPanel({"--commands"}, true);
    auto run = StartAssign({"--yes"});
    Expect(*run, "Подключите табло «Платформа 1» одно на шину.");
    run->WriteInput("D7-0415\r");
    Expect(*run, "Табло показывает адрес 1?");
    run->WriteInput("n");
    Expect(*run, "Табло не показало адрес 1.");
    Expect(*run, "  1 — Вывести адрес 1 ещё раз (Enter)");
    run->WriteInput("2");  // every panel shows its own
    Expect(*run, "Табло показывает адрес 1?");
    run->WriteInput("\r");
    AddPanel(1);
    Expect(*run, "Подключите табло «Платформа 2, север» одно на шину.");
    run->WriteInput("\r");
    Expect(*run, "Табло показывает адрес 2?");
    run->WriteInput("т");  // N on a Russian layout
    Expect(*run, "Табло не показало адрес 2.");
    run->WriteInput("3");  // sent again: the guarantee answers again
    Expect(*run, "Табло показывает адрес 2?");
    run->WriteInput("\r");
    Expect(*run, "Подключите табло «Касса» одно на шину.");
    run->WriteInput("\x1b");  // stopped before the plan's end
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 1);
    EXPECT_TRUE(Containing(out, "Команду «Новый адрес»").empty());

    // The second "Новый адрес" to 00 finds no panel there: the panel had taken it.
    EXPECT_EQ(Wire(), Joined({Readdressed(0, 1),
                              {{CompactFrame(BroadcastAddress, CmdShowAddress, 0), "0"}},
                              Readdressed(1, 2),
                              {{CompactFrame(0, CmdSetAddress, 2), "-"},
                               {CompactFrame(2, CmdShowAddress, 0), "1"}}}));
    const std::string sheet = OnlySheet();
    const std::string fixture = "одно табло на шине — по гарантии приспособления, без вопроса";
    EXPECT_NE(sheet.find("\"назначен\"\t\"—\"\t\"" + fixture + "\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"назначен\"\t\"—\"\t\"отправлено 2 раза\n" + fixture + "\""),
              std::string::npos)
        << sheet;
    EXPECT_EQ(Containing(JournalMessages(),
                         "одно табло на шине гарантирует приспособление "
                         "(--yes)")
                  .size(),
              1u);
}

TEST_F(CliAssign, BadRowsAreRefusedBeforeAnythingIsSent) {
    StartPanel({"--commands"}, true);
    const std::string plan = WritePlan(
        "Позиция;Серийный номер;Адрес\r\n"
        "Платформа 1;D7-1;1\r\n"
        "Платформа 2;D7-2;1\r\n"  // the address of line 2 again
        "Платформа 3;;255\r\n"    // every panel's
        "Платформа 4;;300\r\n"    // out of range
        "Платформа 5;;пять\r\n"   // no number
        "Платформа 6;D7-1;6\r\n"  // the serial of line 2 again
        "Платформа 7;;0\r\n");    // where new panels come from
    auto run = StartOnTerminal({"assign", "COM241", "--plan", plan});
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 2);
    const std::string errors = run->Errors();
    EXPECT_NE(errors.find("не принят, ничего не отправлено"), std::string::npos) << errors;
    for (int line = 3; line <= 8; ++line)
        EXPECT_NE(errors.find("  строка " + std::to_string(line) + ": "), std::string::npos)
            << line << "\n"
            << errors;
    EXPECT_EQ(errors.find("строка 2:"), std::string::npos);
    panel_->Stop();
    EXPECT_TRUE(panel_->Lines("OPEN ").empty()) << "the port was never opened";
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(Reports(".csv", "").empty());
}

// Ctrl+C at the second row's question: nothing of it sent, the sheet saved and marked
// incomplete. The same command again goes on from that sheet, past the confirmed row.
TEST_F(CliAssign, InterruptedMidPlanThenResumed) {
    StartPanel({"--commands"}, true);
    auto run = StartAssign();
    AddressRow(*run, 0, "D7-0415");
    AddPanel(1);
    Expect(*run, "Подключите табло «Платформа 2, север» одно на шину.");
    run->WriteInput("\r");
    Expect(*run, "Команду «Новый адрес» получат все табло с адресом 0.");
    run->Signal(SIGINT);
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 130);
    ExpectTerminalRestored(*run);
    EXPECT_EQ(Containing(out, "Позиций в плане: 3, назначено: 1; лист шины: ").size(), 1u);
    EXPECT_EQ(Wire(), Readdressed(0, 1));
    std::string sheet = OnlySheet();
    EXPECT_NE(sheet.find("\"Отчёт неполный\"\t\"нажато Ctrl+C\""), std::string::npos) << sheet;
    const auto journal = JournalMessages();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "Отключено COM241: ");
    EXPECT_EQ(Containing(journal,
                         "Назначение адресов прервано (нажато Ctrl+C): "
                         "назначено 1 из 1 табло")
                  .size(),
              1u);

    auto again = StartAssign();
    // The first question is the first row not yet confirmed.
    EXPECT_EQ(again->WaitFor("Подключите табло", 10s)
                  .rfind("Подключите табло «Платформа 2, север» одно на шину.", 0),
              0u);
    again->WriteInput("\r");
    Expect(*again, "Команду «Новый адрес»");
    again->WriteInput("\r");
    Expect(*again, "Табло показывает адрес 2?");
    again->WriteInput("\r");
    AddPanel(2);
    AddressRow(*again, 2, "D7-0420");
    out.clear();
    EXPECT_EQ(again->Wait(&out, 10s), 0) << again->Errors();
    EXPECT_EQ(Containing(out, "«Платформа 1» одно на шину").size(), 0u);
    EXPECT_EQ(Containing(out, "Позиций в плане: 3, назначено: 3; лист шины: ").size(), 1u);
    EXPECT_EQ(Wire(), Joined({Readdressed(0, 1), Readdressed(1, 2), Readdressed(2, 3)}));
    // The same sheet, no longer incomplete; each row addressed once.
    sheet = OnlySheet();
    EXPECT_EQ(sheet.find("Отчёт неполный"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("отправлено 2"), std::string::npos) << sheet;
    EXPECT_EQ(FinalAddresses(),
              (std::map<std::string, std::string>{{"0", "1"}, {"1", "2"}, {"2", "3"}}));
}

// The panel goes away while asked about: status 4, the row "не подтверждён" on a sheet that
// says why it is incomplete.
TEST_F(CliAssign, LostLinkEndsWithItsStatus) {
    StartPanel({"--commands"}, true);
    auto run = StartAssign({"--yes"});
    Expect(*run, "Подключите табло «Платформа 1» одно на шину.");
    run->WriteInput("D7-0415\r");
    Expect(*run, "Табло показывает адрес 1?");
    panel_->Stop();
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 4);
    ExpectTerminalRestored(*run);
    const std::string sheet = OnlySheet();
    EXPECT_NE(sheet.find("\"Отчёт неполный\"\t\"потеряна связь\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"01 (01)\"\t\"1.0\"\t\"не подтверждён\""), std::string::npos) << sheet;
}

// A check made the sheet first, at address 2. Taken up by name, its panel holds the address
// the plan's second row wants: refused with who has it, and given only with --allow-reuse,
// which the sheet records.
TEST_F(CliAssign, AnAddressAnotherPanelHasOnlyExplicitly) {
    StartPanel({"--commands"}, true);
    ASSERT_EQ(Run({"check", "COM241", "--address", "2", "--auto", "0.01"}).Status, 0);
    const auto sheets = Reports(".csv", "bus-COM241");
    ASSERT_EQ(sheets.size(), 1u);
    const std::string name = std::filesystem::path(sheets[0]).stem().string();
    const std::size_t checkFrames = Wire().size();
    const std::string plan = WritePlan(
        "Позиция;Серийный номер;Адрес\r\n"
        "Платформа 1;;1\r\n"
        "Платформа 2;;2\r\n");

    auto run = StartOnTerminal({"assign", "COM241", "--plan", plan, "--sheet", name, "--yes"});
    Expect(*run, "Подключите табло «Платформа 1» одно на шину.");
    run->WriteInput("\r");
    Expect(*run, "Табло показывает адрес 1?");
    run->WriteInput("\r");
    Expect(*run, "Подключите табло «Платформа 2» одно на шину.");
    run->WriteInput("\r");
    EXPECT_EQ(run->WaitFor("Адрес 02", 10s),
              "Адрес 02 (02) уже у табло 1. Повторить его можно только явно, и это будет "
              "записано в лист шины (--allow-reuse). Эта позиция пропущена.");
    std::vector<std::string> out;
    EXPECT_EQ(run->Wait(&out, 10s), 1);
    EXPECT_EQ(Wire().size(), checkFrames + 2);  // only the first row's

    AddPanel(1);
    run = StartOnTerminal(
        {"assign", "COM241", "--plan", plan, "--sheet", name, "--yes", "--allow-reuse"});
    Expect(*run, "Подключите табло «Платформа 2» одно на шину.");
    run->WriteInput("\r");
    Expect(*run, "Адрес 02 (02) уже у табло 1.");
    Expect(*run, "Табло показывает адрес 2?");
    run->WriteInput("\r");
    EXPECT_EQ(run->Wait(&out, 10s), 0) << run->Errors();
    const std::string sheet = OnlySheet();
    EXPECT_NE(sheet.find("адрес повторён: он же у табло 1"), std::string::npos) << sheet;
    EXPECT_EQ(Reports(".csv", "bus-").size(), 1u);
}

// What makes assign end at once, before the port opens: no terminal to answer on, a sheet the
// report folder does not have; and a port that is not there, on a terminal.
TEST_F(CliAssign, RefusedBeforeThePortOpens) {
    StartPanel({"--commands"}, true);
    const std::string plan = WritePlan(SitePlan);
    struct Case {
        std::vector<std::string> Args;
        bool Terminal;
        int Status;
        const char* Error;
    };
    const Case cases[] = {
        {{"assign", "COM241", "--plan", plan}, false, 2, "стандартный ввод — не терминал"},
        {{"assign", "COM241", "--plan", plan, "--yes"}, false, 2, "--yes отвечает только"},
        {{"assign", "COM241", "--plan", plan, "--sheet", "2026-01-01_00-00-00_bus-COM241"},
         true,
         2,
         "нет листа шины «2026-01-01_00-00-00_bus-COM241»"},
        {{"assign", "COM241", "--plan", plan, "--sheet", "../../etc/passwd"},
         true,
         2,
         "нет листа шины"},
        {{"assign", "COM241", "--plan", scratch_.Path() + "/none.csv"}, true, 2, "не прочитан"},
        {{"assign", "COM242", "--plan", plan}, true, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        int status = -1;
        std::string errors;
        if (c.Terminal) {
            auto run = StartOnTerminal(c.Args);
            status = run->Wait(nullptr, 10s);
            errors = run->Errors();
        } else {
            const CliResult r = Run(c.Args);
            status = r.Status;
            errors = r.Errors;
        }
        EXPECT_EQ(status, c.Status) << errors;
        EXPECT_NE(errors.find(c.Error), std::string::npos) << errors;
    }
    panel_->Stop();
    EXPECT_TRUE(panel_->Lines("OPEN ").empty()) << "COM241 was never opened";
    EXPECT_TRUE(Reports(".csv", "").empty());
}

}  // namespace
}  // namespace dln7w::test
