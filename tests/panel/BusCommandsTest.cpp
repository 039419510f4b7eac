// Changing the simulated bus while it runs: the command lines, what each does to the bus and to
// its statistics, and what a panel off the bus still hears (nothing).

#include <gtest/gtest.h>

#include "panel/BusCommands.h"
#include "protocol/CommandFrame.h"

namespace dln7w::panel {
namespace {

struct Bus {
    PanelBus bus{{0, 7, 7}};
    ConnectionStatistics stats{3, 0};
    std::vector<std::string> Apply(std::string_view line, Language lang = Language::English) {
        return ApplyBusCommand(line, bus, stats, lang == Language::English, lang);
    }
};

TEST(BusCommands, EachLineAsTold) {
    struct Case {
        const char* line;
        std::vector<std::string> told;  // machine lines
        int attached;                   // panels on the bus afterwards
    };
    const Case cases[] = {
        {"add 0", {"PANEL added index=3 address=0"}, 4},
        {"  add   254  ", {"PANEL added index=3 address=254"}, 4},
        // Both panels at 7 hear the same frames: both leave.
        {"remove 7", {"PANEL removed index=1 address=7", "PANEL removed index=2 address=7"}, 1},
        {"remove #2", {"PANEL removed index=2 address=7"}, 2},
        {"", {}, 3},
        {"# a remark", {}, 3},
        // 255 is every panel's, no panel's own.
        {"add 255", {"PANEL error text=\"add 255\""}, 3},
        {"add -1", {"PANEL error text=\"add -1\""}, 3},
        {"add", {"PANEL error text=\"add\""}, 3},
        {"add 1 2", {"PANEL error text=\"add 1 2\""}, 3},
        {"remove 9", {"PANEL error text=\"remove 9\""}, 3},
        {"remove #3", {"PANEL error text=\"remove #3\""}, 3},
        {"remove", {"PANEL error text=\"remove\""}, 3},
        {"reboot \"now\"\x1b", {"PANEL error text=\"reboot ?now??\""}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Bus b;
        EXPECT_EQ(b.Apply(c.line), c.told);
        int attached = 0;
        for (const auto& p : b.bus.Panels()) attached += p.Attached() ? 1 : 0;
        EXPECT_EQ(attached, c.attached);
        EXPECT_EQ(b.stats.Session().PanelCount(), b.bus.Panels().size());
    }
}

TEST(BusCommands, InWords) {
    Bus b;
    EXPECT_EQ(b.Apply("add 0", Language::Russian),
              std::vector<std::string>{"Табло №3 с адресом 0 подключено к шине"});
    EXPECT_EQ(b.Apply("remove #0", Language::Russian),
              std::vector<std::string>{"Табло №0 с адресом 0 снято с шины"});
    EXPECT_EQ(
        b.Apply("nope", Language::Russian),
        std::vector<std::string>{"Команда шины не понята: nope (add N, remove N, remove #I)"});
}

TEST(BusCommands, APanelOffTheBusHearsNothing) {
    Bus b;
    b.Apply("remove #0");
    EXPECT_TRUE(b.bus.Apply(0, CmdDisplayRed, 5).empty());
    EXPECT_TRUE(b.bus.Apply(BroadcastAddress, CmdSetAddress, 9) == (std::vector<int>{1, 2}));
    EXPECT_EQ(b.bus.Panels()[0].Address(), 0);  // it kept what it had
    EXPECT_FALSE(b.bus.HasPanelAt(0));
    // A new panel is counted from its first frame on.
    b.Apply("add 0");
    const std::vector<int> acted = b.bus.Apply(0, CmdDisplayGreen, 3);
    EXPECT_EQ(acted, std::vector<int>{3});
    b.stats.AddFrame(BusFrame{BuildFrame(0, CmdDisplayGreen, 3), true}, acted, 1000);
    EXPECT_EQ(b.stats.Session().Countdown(3).Frames, 1u);
}

TEST(CommandLines, WholeLinesOnly) {
    CommandLines reader;
    std::vector<std::string> lines;
    reader.Feed("add 1\r\nadd", lines);
    EXPECT_EQ(lines, std::vector<std::string>{"add 1"});
    reader.Feed(" 2\nremove 1\n", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"add 1", "add 2", "remove 1"}));
    // A line past the limit is told once, by its start, and the rest of it is dropped.
    lines.clear();
    reader.Feed(std::string(MaxCommandLine + 10, 'x') + "add 3\nadd 4\n", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(32, 'x') + "...", "add 4"}));
}

}  // namespace
}  // namespace dln7w::panel
