/*
 * Checks the panel model in memory, without starting a process or opening a terminal. Command
 * codes and values go into SimulatedPanel directly or through PanelBus, which picks the panels by
 * address; the resulting PanelState holds a mode, a colour, a number and a segment mask.
 * ReadDisplay turns that mask back into three characters, so most tests compare what a person
 * would see instead of raw bits. The last tests cover the text side: command descriptions, the
 * drawn display with its caption, and the throttled terminal output. Each test builds its own
 * objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "panel/CommandText.h"
#include "panel/PanelRender.h"
#include "panel/SimulatedPanel.h"
#include "panel/TerminalView.h"
#include "protocol/CommandFrame.h"
#include "terminal/TextFit.h"

namespace dln7w::panel {
namespace {

// Bits 0 to 6 of a mask are the right digit and bits 8 to 14 the middle one; the top bit of each
// byte is left for a stroke of the leading column. Both strokes together are 0x8080.
constexpr SegmentMask Column = (1u << 7) | (1u << 15);

TEST(SimulatedPanel, ShowsNumbersAsColumnAndTwoDigits) {
    struct Case {
        uint16_t value;
        const char* shown;  // column, middle digit, right digit
    };
    // The rows sit on both sides of each change in layout: 9 to 10 would add a digit, 99 to 100
    // lights the column, and 199 to 200 passes the largest number the column can lead.
    const Case cases[] = {
        {0, "  0"},   {5, "  5"},    {10, " 10"},
        {99, " 99"},  {100, "100"},  {105, "105"},  // the middle 0 shows from 100 on
        {123, "123"}, {199, "199"},  {200, " --"},  // 200..1023 cannot be shown: dashes
        {255, " --"}, {1023, " --"},
    };
    // Both colour commands run the same table, because the colour must not alter the digits.
    for (const uint8_t command : {CmdDisplayGreen, CmdDisplayRed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(command) + ": " + std::to_string(c.value));
            SimulatedPanel panel(0);
            ASSERT_TRUE(panel.Apply(command, c.value));
            const PanelState& s = panel.State();
            EXPECT_EQ(s.Mode, PanelMode::Number);
            EXPECT_EQ(s.Color, command == CmdDisplayRed ? PanelColor::Red : PanelColor::Green);
            // The number is kept as received even when it cannot be shown: after 200 the mode is
            // still Number and Number is 200, while the segments read as dashes.
            EXPECT_EQ(s.Number, c.value);
            EXPECT_EQ(ReadDisplay(s.Segments), c.shown);
            // The leading column is both strokes (H1, H2) or none.
            EXPECT_EQ((s.Segments & Column) == Column, c.value >= 100 && c.value <= 199);
        }
    }
}

// Pins the raw bits, which ReadDisplay would hide if it shared an error with the encoder. For 123
// the parts 0x8080, 0x5B00 and 0x4F combine to 0xDBCF.
TEST(SimulatedPanel, DigitPatterns) {
    // A..G = bits 0..6: 1 is B+C, 7 is A+B+C, 8 all seven.
    EXPECT_EQ(DigitSegments(1), 0x06);
    EXPECT_EQ(DigitSegments(7), 0x07);
    EXPECT_EQ(DigitSegments(8), 0x7F);
    // 123: column, middle 2 (A B D E G = 0x5B) shifted by 8, right 3 (A B C D G = 0x4F).
    EXPECT_EQ(NumberSegments(123), Column | (0x5B << 8) | 0x4F);
}

TEST(SimulatedPanel, OtherCommands) {
    struct Case {
        uint8_t command;
        PanelMode mode;
        const char* shown;
    };
    // Address 42 appears right-aligned, as a number would, and the firmware version appears as its
    // two digits without a point.
    const Case cases[] = {
        {CmdDisplayOff, PanelMode::Off, "   "},        {CmdShowAddress, PanelMode::Address, " 42"},
        {CmdShowEights, PanelMode::Eights, "188"},     {CmdShowDashes, PanelMode::Dashes, " --"},
        {CmdShowFirmware, PanelMode::Firmware, " 10"},  // version 1.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        SimulatedPanel panel(42);
        // A red 7 goes first, so that the next command has old segments to replace and a colour to
        // preserve.
        panel.Apply(CmdDisplayRed, 7);
        ASSERT_TRUE(panel.Apply(c.command, 0));
        EXPECT_EQ(panel.State().Mode, c.mode);
        EXPECT_EQ(ReadDisplay(panel.State().Segments), c.shown);
        // The colour of the last number stays.
        EXPECT_EQ(panel.State().Color, PanelColor::Red);
    }
}

TEST(SimulatedPanel, SingleSegments) {
    for (int s = 0; s < SegmentCount; ++s) {
        SCOPED_TRACE(s);
        SimulatedPanel panel(1);
        // All eights light the digits and the column beforehand. A segment command that merely
        // added its bit to the mask would then fail the exact comparison below.
        panel.Apply(CmdShowEights, 0);
        ASSERT_TRUE(panel.Apply(static_cast<uint8_t>(CmdSegmentBase + s), 0));
        EXPECT_EQ(panel.State().Mode, PanelMode::Segment);
        EXPECT_EQ(panel.State().Segment, s);
        EXPECT_EQ(panel.State().Segments, 1u << s);  // that segment alone
    }
}

// A refused command returns false and leaves the earlier picture in place; the codes chosen fall
// outside the commands the panel knows.
TEST(SimulatedPanel, UnknownCommandsChangeNothing) {
    for (const uint8_t command : {3, 11, 13, 31, 52, 63}) {
        SCOPED_TRACE(command);
        SimulatedPanel panel(1);
        panel.Apply(CmdDisplayGreen, 12);
        EXPECT_FALSE(panel.Apply(command, 5));
        EXPECT_EQ(ReadDisplay(panel.State().Segments), " 12");
    }
}

TEST(PanelBus, SetAddressThenAnswersOnlyTheNewAddress) {
    PanelBus bus({0, 9});
    // Apply returns positions in Panels(), not bus addresses: the panel at position 0 is reported
    // both here and later, when it answers to address 7. Its start address stays 0 after the move.
    EXPECT_EQ(bus.Apply(0, CmdSetAddress, 7), std::vector<int>{0});
    EXPECT_EQ(bus.Panels()[0].Address(), 7);
    EXPECT_EQ(bus.Panels()[0].StartAddress(), 0);
    EXPECT_TRUE(bus.Apply(0, CmdDisplayRed, 5).empty());
    EXPECT_EQ(bus.Apply(7, CmdDisplayRed, 5), std::vector<int>{0});
    EXPECT_FALSE(bus.HasPanelAt(0));
    EXPECT_TRUE(bus.HasPanelAt(7));
    // The address is 8 bits: 300 becomes 44.
    bus.Apply(9, CmdSetAddress, 300);
    // 300 is 256 + 44, so the low byte is 44.
    EXPECT_EQ(bus.Panels()[1].Address(), 44);
}

TEST(PanelBus, BroadcastReachesEveryPanel) {
    PanelBus bus({0, 7, 9});
    EXPECT_EQ(bus.Apply(BroadcastAddress, CmdDisplayGreen, 42), (std::vector<int>{0, 1, 2}));
    for (const auto& panel : bus.Panels()) EXPECT_EQ(ReadDisplay(panel.State().Segments), " 42");
    // Address 7 belongs to the second panel, hence position 1.
    EXPECT_EQ(bus.Apply(7, CmdDisplayOff, 0), std::vector<int>{1});
    // The result lists panels that carried the command out, not those that were addressed, so an
    // unknown broadcast yields an empty list.
    EXPECT_TRUE(bus.Apply(BroadcastAddress, 13, 0).empty());
    // Broadcast "set address" gives every panel the same address.
    bus.Apply(BroadcastAddress, CmdSetAddress, 3);
    for (const auto& panel : bus.Panels()) EXPECT_EQ(panel.Address(), 3);
}

TEST(CommandText, DescribesEveryCommand) {
    struct Case {
        uint8_t command;
        uint16_t value;
        const char* english;
        const char* russian;
        const char* kind;
    };
    // The kind is one fixed word for both languages. A value that the wording would otherwise lose
    // is added to the text: 300 is told beside the address 44 it becomes, and a firmware request
    // mentions its value when that is not zero.
    const Case cases[] = {
        {CmdDisplayOff, 0, "display off", "погасить табло", "off"},
        {CmdDisplayGreen, 123, "green 123", "зелёный 123", "green"},
        {CmdDisplayRed, 5, "red 5", "красный 5", "red"},
        {CmdSetAddress, 7, "set address 7", "новый адрес 7", "set_address"},
        {CmdSetAddress, 300, "set address 44 (value 300)", "новый адрес 44 (значение 300)",
         "set_address"},
        {CmdSegmentBase + 5, 0, "segment 5 (right digit, F)", "сегмент 5 (правая цифра, F)",
         "segment"},
        {CmdSegmentBase + 7, 0, "segment 7 (leading column, upper stroke)",
         "сегмент 7 (старший разряд, верхний штрих)", "segment"},
        {CmdSegmentBase + 8, 0, "segment 8 (middle digit, A)", "сегмент 8 (средняя цифра, A)",
         "segment"},
        {CmdSegmentBase + 15, 0, "segment 15 (leading column, lower stroke)",
         "сегмент 15 (старший разряд, нижний штрих)", "segment"},
        {CmdShowAddress, 0, "show address", "вывести адрес", "show_address"},
        {CmdShowEights, 0, "all eights", "все восьмёрки", "eights"},
        {CmdShowDashes, 0, "dashes", "прочерки", "dashes"},
        {CmdShowFirmware, 0, "firmware version", "версия прошивки", "firmware"},
        {CmdShowFirmware, 3, "firmware version, value 3", "версия прошивки, значение 3",
         "firmware"},
        {13, 0, "unknown command 13", "неизвестная команда 13", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(DescribeCommand(c.command, c.value, Language::English), c.english);
        EXPECT_EQ(DescribeCommand(c.command, c.value, Language::Russian), c.russian);
        EXPECT_EQ(CommandKind(c.command), c.kind);
    }
}

TEST(PanelRender, DrawsSevenSegments) {
    SimulatedPanel panel(0);
    panel.Apply(CmdDisplayRed, 123);
    // Column "1", then 2 (A B G E D) and 3 (A B G C D); without colour the dark segments
    // (F and C of the 2, F and E of the 3) are dots.
    const std::vector<std::string> plain = {"   _   _ ", "| ._| ._|", "| |_. ._|"};
    EXPECT_EQ(RenderDisplay(panel.State(), DisplayStyle::Plain), plain);
    // Escape sequences add bytes but no width, so the coloured rows are measured with
    // DisplayColumns. Each must still fill nine columns: one for the leading column, three for
    // each digit and two gaps.
    const auto coloured = RenderDisplay(panel.State(), DisplayStyle::Colour);
    ASSERT_EQ(coloured.size(), 3u);
    for (const auto& line : coloured) EXPECT_EQ(DisplayColumns(line), plain[0].size());
    EXPECT_NE(coloured[1].find("\x1b[1;91m"), std::string::npos);  // lit in red
    EXPECT_NE(coloured[1].find("\x1b[90m|"), std::string::npos);   // dark in grey
    // An unlit display still shows where its segments are.
    SimulatedPanel off(1);
    const std::vector<std::string> dark = {"   .   . ", ". ... ...", ". ... ..."};
    EXPECT_EQ(RenderDisplay(off.State(), DisplayStyle::Plain), dark);
    EXPECT_EQ(PanelCaption(0, panel.State(), Language::English), "#0 addr 0: red 123");
    EXPECT_EQ(PanelCaption(0, panel.State(), Language::Russian), "№0 адрес 0: красный 123");
}

TEST(TerminalView, ThrottlesFrameLinesButNotPortEvents) {
    // The 2 is how many ordinary lines one flush may print. Of five frame lines, frames 0 and 1
    // pass and three are counted as hidden; the port event is added with true and passes although
    // the limit is used up.
    TerminalView view(2, Language::English, true);
    for (int i = 0; i < 5; ++i) view.AddLine("frame " + std::to_string(i));
    view.AddLine("port closed", true);
    const std::string first = view.Flush({"block a", "block b"}, 80);
    EXPECT_NE(first.find("frame 1\n"), std::string::npos);
    EXPECT_EQ(first.find("frame 2"), std::string::npos);
    EXPECT_NE(first.find("port closed\n"), std::string::npos);
    EXPECT_NE(first.find("3 lines not shown"), std::string::npos);
    EXPECT_EQ(view.HiddenLines(), 3u);
    // The next flush first moves up over the two block lines and clears them.
    EXPECT_EQ(view.Flush({"block"}, 80).rfind("\r\x1b[2A\x1b[J", 0), 0u);
    // The last flush drew a single block line, so the cursor goes up by one. Nothing remains on
    // screen after that, and a second Erase has nothing to send.
    EXPECT_EQ(view.Erase(), "\r\x1b[1A\x1b[J");
    EXPECT_EQ(view.Erase(), "");
}

}  // namespace
}  // namespace dln7w::panel
