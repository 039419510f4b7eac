// The command line read into options: what each command takes, and its defaults.

#include <gtest/gtest.h>

#include "cli/CliOptions.h"
#include "protocol/CommandFrame.h"

namespace dln7w::cli {
namespace {

using std::chrono::milliseconds;

// Uses EXPECT rather than ASSERT because a gtest ASSERT can't return from a function that yields a
// value. A refused line is therefore recorded as a failure here, and the caller still goes on to
// compare whatever options came back.
CliOptions Parsed(const QStringList& arguments) {
    const ParsedLine parsed = ParseCommandLine(arguments);
    EXPECT_TRUE(parsed.Error.isEmpty()) << parsed.Error.toStdString();
    return parsed.Options;
}

// Options may stand before, between and after the command words without disturbing them. A word
// that takes a number consumes the next argument, so the seven words here become four frames:
// green 188, segment 15, new-address 255 and off.
TEST(CliOptions, SendTakesCommandWordsInOrder) {
    const CliOptions o = Parsed({"send", "com241", "--address=7", "green", "188", "segment", "15",
                                 "new-address", "255", "off", "--listen", "0.25"});
    EXPECT_EQ(o.Which, Command::Send);
    EXPECT_EQ(o.Port, 241);  // the port's name in any letter case
    EXPECT_EQ(o.Address, 7);
    // A segment's number travels in the command code, not in the value: segment 15 is
    // CmdSegmentBase + 15 with value 0.
    const std::vector<PanelCommand> frames = {
        {CmdDisplayGreen, 188}, {CmdSegmentBase + 15, 0}, {CmdSetAddress, 255}, {CmdDisplayOff, 0}};
    EXPECT_EQ(o.Frames, frames);
    // Seconds on the command line become milliseconds in the options: 0.25 is 250.
    EXPECT_EQ(o.Listen, milliseconds(250));
    // Every panel when no address is given.
    EXPECT_EQ(Parsed({"send", "COM1", "eights"}).Address, BroadcastAddress);
    // Naming the broadcast gives the same address as leaving the address out.
    EXPECT_EQ(Parsed({"send", "COM1", "--broadcast", "eights"}).Address, BroadcastAddress);
}

TEST(CliOptions, LoadTestStartsFromTheDialogsDefaults) {
    const CliOptions d = Parsed({"loadtest", "COM241", "--address", "5"});
    EXPECT_TRUE(d.LoadTest.Enabled);
    EXPECT_EQ(d.LoadTest.IntervalMs, 1000);
    EXPECT_EQ(d.LoadTest.PauseMs, 3);
    EXPECT_EQ(d.LoadTest.Color, 0);  // red
    EXPECT_EQ(d.LoadTest.StartValue, 88);
    // No duration is an empty optional, which keeps it apart from a duration of zero given on
    // purpose.
    EXPECT_FALSE(d.Duration.has_value());

    const CliOptions o = Parsed({"loadtest", "COM241", "--address", "5", "--interval", "250",
                                 "--pause", "0", "--value", "300", "--green", "--duration", "90"});
    EXPECT_EQ(o.LoadTest.IntervalMs, 250);
    EXPECT_EQ(o.LoadTest.PauseMs, 0);
    EXPECT_EQ(o.LoadTest.Color, 1);
    // The start value is kept as typed. It is reduced to 300 mod 256 = 44 only in the frames, not
    // here.
    EXPECT_EQ(o.LoadTest.StartValue, 300);
    // Only the duration is in seconds, so 90 becomes 90000, while the interval and the pause are
    // already milliseconds.
    EXPECT_EQ(o.Duration, milliseconds(90000));
}

TEST(CliOptions, CheckAndMonitor) {
    const CliOptions c =
        Parsed({"check", "COM3", "--address", "12", "--auto", "1.5", "--firmware", "1.0"});
    EXPECT_EQ(c.Which, Command::Check);
    EXPECT_EQ(c.Address, 12);
    EXPECT_EQ(c.AutoStep, milliseconds(1500));
    EXPECT_EQ(c.Firmware, "1.0");
    // --port-root is accepted ahead of the command word; --json there is refused, as the table of
    // errors below shows.
    const CliOptions m = Parsed({"--port-root", "/x", "monitor", "COM33", "--json"});
    EXPECT_EQ(m.Which, Command::Monitor);
    EXPECT_EQ(m.PortRoot, "/x");
    EXPECT_TRUE(m.Json);
    // -1 stands for no address. It can't be 0, which is a real panel, nor 255, which is the
    // broadcast that send falls back to.
    EXPECT_EQ(m.Address, -1);
}

TEST(CliOptions, AssignAndTheSheet) {
    const CliOptions d = Parsed({"assign", "COM241", "--plan", "вокзал.csv"});
    EXPECT_EQ(d.Which, Command::Assign);
    EXPECT_EQ(d.PlanFile, "вокзал.csv");
    // Compared as an optional because address 0 and no address mean different things: an empty one
    // addresses every panel.
    EXPECT_EQ(d.FactoryAddress, std::optional<uint8_t>(0));  // new panels come at 00
    EXPECT_FALSE(d.Yes);
    EXPECT_FALSE(d.AllowReuse);
    EXPECT_TRUE(d.Sheet.isEmpty());
    EXPECT_FALSE(d.NewSheet);
    const CliOptions o = Parsed({"assign", "COM241", "--plan=p.csv", "--factory-address", "200",
                                 "--yes", "--allow-reuse", "--sheet", "2026-01-04_10-33-38_bus"});
    EXPECT_EQ(o.FactoryAddress, std::optional<uint8_t>(200));
    EXPECT_TRUE(o.Yes);
    EXPECT_TRUE(o.AllowReuse);
    EXPECT_EQ(o.Sheet, "2026-01-04_10-33-38_bus");
    // 255: "Новый адрес" to every panel, as the dialog's "все табло (FF)".
    EXPECT_EQ(Parsed({"assign", "COM1", "--plan", "p", "--factory-address", "255"}).FactoryAddress,
              std::nullopt);
    // The sheet options belong to check as well as to assign.
    EXPECT_TRUE(Parsed({"check", "COM1", "--address", "1", "--new-sheet"}).NewSheet);
}

TEST(CliOptions, HelpAnswersBeforeAnythingIsChecked) {
    const ParsedLine program = ParseCommandLine({"--help"});
    EXPECT_TRUE(program.Error.isEmpty());
    EXPECT_TRUE(program.Options.Help);
    // Help without a command leaves None, so the caller can tell the program's help from a
    // command's.
    EXPECT_EQ(program.Options.Which, Command::None);
    // A command's help, even with its required arguments missing.
    const ParsedLine send = ParseCommandLine({"loadtest", "-h"});
    EXPECT_TRUE(send.Error.isEmpty());
    EXPECT_EQ(send.Options.Which, Command::LoadTest);
    EXPECT_TRUE(send.Options.Help);
}

TEST(CliOptions, RefusedLinesSayWhy) {
    struct Case {
        QStringList Arguments;
        const char* Error;
    };
    // Several rows sit one step past a limit: segment 16, value 1000, interval 1000001, auto 601.
    // The -1 after --factory-address is read as that option's value and refused for its range,
    // whereas -x on its own is an unknown option.
    const Case cases[] = {
        {{"send", "COM241", "green", "0x10"}, "после green нужно число от 0 до 1023, а не «0x10»"},
        {{"send", "COM241", "segment", "16"}, "после segment нужно число от 0 до 15, а не «16»"},
        {{"send", "COM241", "--json=1", "off"}, "у параметра --json не бывает значения"},
        {{"send", "COM241", "off", "--address"}, "у параметра --address нет значения"},
        {{"send", "COM241", "off", "--listen", "1,5"},
         "--listen: нужно число секунд (например, 2 или 0.5), а не «1,5»"},
        {{"monitor", "COM241", "-x"}, "неизвестный параметр -x"},
        {{"monitor", "COM241", "COM242"}, "лишний аргумент «COM242»"},
        {{"loadtest", "COM241", "--address", "1", "--red", "--green"},
         "--red и --green вместе не бывают"},
        {{"loadtest", "COM241", "--address", "1", "--value", "1000"},
         "--value: нужно число от 0 до 999, а не «1000»"},
        {{"loadtest", "COM241", "--address", "1", "--interval", "1000001"},
         "--interval: нужно число миллисекунд от 0 до 1000000, а не «1000001»"},
        {{"check", "COM241", "--address", "1", "--auto", "601"},
         "--auto: нужно число секунд на шаг, больше 0 и до 600, а не «601»"},
        {{"check", "COM0", "--address", "1"}, "порт задаётся как COM1…COM256, а не «COM0»"},
        {{"--json", "ports"}, "неизвестный параметр --json"},
        {{"assign", "COM241", "--plan", "p", "--factory-address", "-1"},
         "--factory-address: нужно адрес от 0 до 254, или 255 — все табло, а не «-1»"},
        {{"assign", "COM241", "--yes"}, "не указан план объекта (--plan ФАЙЛ)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        // The whole message is compared, not a part of it, so any change of wording in the parser
        // has to be made in this table too.
        EXPECT_EQ(ParseCommandLine(c.Arguments).Error.toStdString(), c.Error);
    }
}

}  // namespace
}  // namespace dln7w::cli
