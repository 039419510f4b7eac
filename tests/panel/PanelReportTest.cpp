// The panel's final summary for people: the random frames' table stays short however many
// addresses a load test reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "panel/BusStatistics.h"
#include "panel/PanelReport.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {
namespace {

// One set of random frames and the exact lines the summary should print for it.
struct RandomTableCase {
    const char* Name;
    std::map<int, uint64_t> Frames;  // address → random frames sent to it
    Language Lang;
    std::vector<std::string> Table;  // the summary's lines after the table's caption
};

// Both ends are included. Giving address a exactly a frames makes the highest address the busiest,
// so the expected order is simply descending.
std::map<int, uint64_t> CountIsAddress(int from, int to) {
    std::map<int, uint64_t> frames;
    for (int a = from; a <= to; ++a) frames[a] = static_cast<uint64_t>(a);
    return frames;
}

// Feeds frames straight into the bus and the statistics, with no child process, and compares the
// end of the printed summary. Up to eight addresses are named; the others are folded into one line
// with their count and their sum.
TEST(PanelReport, RandomFramesFoldedToTheBusiestAddresses) {
    const RandomTableCase cases[] = {
        {"a few, busiest first, ties by address",
         {{9, 2}, {3, 5}, {4, 2}},
         Language::English,
         {"  3:5  4:2  9:2"}},
        {"eight: all named, nothing folded",
         CountIsAddress(1, 8),
         Language::English,
         {"  8:8  7:7  6:6  5:5  4:4  3:3  2:2  1:1"}},
        {"nine: one left over",
         CountIsAddress(1, 9),
         Language::English,
         {"  9:9  8:8  7:7  6:6  5:5  4:4  3:3  2:2", "  … and 1 more address: 1 frame"}},
        // A load test's spread: 250 addresses; the rest are 1…242, 242 · 243 / 2 = 29403 frames.
        {"a load test's 250 addresses",
         CountIsAddress(1, 250),
         Language::English,
         {"  250:250  249:249  248:248  247:247  246:246  245:245  244:244  243:243",
          "  … and 242 more addresses: 29403 frames"}},
        {"in Russian",
         CountIsAddress(1, 250),
         Language::Russian,
         {"  250:250  249:249  248:248  247:247  246:246  245:245  244:244  243:243",
          "  … и ещё адресов: 242, кадров: 29403"}},
    };
    for (const RandomTableCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The only panel sits at address 0 and the cases use addresses from 1 up, so each frame
        // counts as random.
        PanelBus bus({0});
        BusStatistics stats(1, 0);
        uint64_t total = 0;
        for (const auto& [address, frames] : c.Frames) {
            for (uint64_t i = 0; i < frames; ++i) {
                BusFrame f;
                f.Bytes = BuildFrame(static_cast<uint8_t>(address), CmdDisplayRed, 1);
                // Set by hand, because the frame is built here and does not pass through a
                // receiver that would check it.
                f.ChecksumOk = true;
                stats.AddFrame(f, bus.Apply(f.Address(), f.Command(), f.Value()), 0);
            }
            total += frames;
        }
        const auto lines = HumanSummary(stats, bus, LoopCounters{}, 1'000'000, c.Lang);
        const std::string caption =
            c.Lang == Language::Russian
                ? "Случайные кадры другим адресам: " + std::to_string(total) + " (адрес:кадров)"
                : "Random frames to other addresses: " + std::to_string(total) +
                      " (address:frames)";
        // Finds the caption as a whole line, so a wrong total or wording fails here. The assertion
        // must stop the test before at + 1 is formed from end().
        const auto at = std::find(lines.begin(), lines.end(), caption);
        ASSERT_NE(at, lines.end());
        // Compares through to the last line, so the table has to close the summary and an extra
        // row would fail.
        EXPECT_EQ(std::vector<std::string>(at + 1, lines.end()), c.Table);
    }
}

}  // namespace
}  // namespace dln7w::panel
