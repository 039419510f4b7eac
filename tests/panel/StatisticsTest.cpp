/*
 * Checks how traffic on the panel bus is counted and how the counts are reported. A frame goes to
 * PanelBus::Apply first, and the result goes with the frame into BusStatistics or
 * ConnectionStatistics, which sort it into a panel's count-down, the broadcast count-down or
 * random traffic. The report functions then turn the statistics and the bus state into lines for a
 * person or for a program. Times are passed in as microseconds and no clock is read, so gaps and
 * rates are the same on every run.
 */
#include <gtest/gtest.h>

#include "panel/BusStatistics.h"
#include "panel/ConnectionStatistics.h"
#include "panel/PanelReport.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {
namespace {

constexpr int64_t Ms = 1000;  // microseconds

// Nothing here verifies the checksum, the flag is simply set. A test that wants a bad frame has to
// change the flag as well as the bytes.
BusFrame Frame(uint8_t address, uint8_t command, uint16_t value) {
    BusFrame f;
    f.Bytes = BuildFrame(address, command, value);
    f.ChecksumOk = true;
    return f;
}

// Feeds a frame through the bus and the statistics, as the program does.
void Send(PanelBus& bus, BusStatistics& stats, uint8_t address, uint8_t command, uint16_t value,
          int64_t timeUs) {
    // Bytes and frames are counted by separate calls, so a frame needs both to show up in all the
    // rates. The statistics are built from a number of panels without their addresses; the result
    // of Apply is what ties address 7 to panel index 1.
    const BusFrame f = Frame(address, command, value);
    stats.AddBytes(FrameSize);
    stats.AddFrame(f, bus.Apply(address, command, value), timeUs);
}

TEST(BusStatistics, LineShareOf19200Baud) {
    // 1920 bytes of 10 bits fill one second of a 19200 bit/s line.
    EXPECT_DOUBLE_EQ(LineShare(1920, 1.0), 1.0);
    // The load test's 3 ms pause: 333.3 frames/s of 5 bytes = 1666.7 bytes/s = 86.8 %.
    EXPECT_NEAR(LineShare(5000, 3.0), 0.868, 0.001);
    // A period of no length gives a share of 0, not a division by zero.
    EXPECT_EQ(LineShare(10, 0.0), 0.0);
}

TEST(BusStatistics, CountdownRandomAndBroadcast) {
    // Addresses 0 and 7 become panel indexes 0 and 1. No panel has address 5 or 9, so display
    // frames sent there count as random.
    PanelBus bus({0, 7});
    BusStatistics stats(2, 0);
    // Count-down to panel 0 at 0, 1000, 2000 and 3500 ms: gaps 1000, 1000, 1500.
    const int64_t times[] = {0, 1000 * Ms, 2000 * Ms, 3500 * Ms};
    // The loop sends 3, 2, 1, 0. The last decrement wraps the unsigned value to 65535, which is
    // not sent.
    uint16_t value = 3;
    for (int64_t t : times) {
        Send(bus, stats, 0, CmdDisplayRed, value--, t);
        Send(bus, stats, 5, CmdDisplayRed, 42, t + 3 * Ms);  // random
        Send(bus, stats, 9, CmdDisplayRed, 17, t + 6 * Ms);  // random
    }
    // The times step back here, behind the loop's last frames. No gap comes of it: panel 1 and the
    // broadcast count-down get a single frame each, and a gap needs two.
    Send(bus, stats, 7, CmdDisplayGreen, 9, 10 * Ms);
    Send(bus, stats, BroadcastAddress, CmdDisplayGreen, 1, 20 * Ms);
    Send(bus, stats, 5, CmdShowEights, 0, 30 * Ms);  // not a display frame: neither

    const CountdownTraffic& c0 = stats.Countdown(0);
    EXPECT_EQ(c0.Frames, 4u);
    EXPECT_EQ(c0.LastValue, 0);
    EXPECT_EQ(c0.Breaks, 0u);
    const GapSummary g = c0.Times.Gaps();
    // Four frames make three gaps. The standard deviation below divides the squared deviations by
    // 3, the number of gaps; dividing by 2 would give 288.7.
    EXPECT_EQ(g.Gaps, 3u);
    EXPECT_DOUBLE_EQ(g.MinMs, 1000.0);
    EXPECT_DOUBLE_EQ(g.MaxMs, 1500.0);
    EXPECT_NEAR(g.MeanMs, 3500.0 / 3, 1e-9);
    // Deviations -166.7, -166.7, +333.3: variance 55555.6, sd 235.70.
    EXPECT_NEAR(g.StdDevMs, 235.702, 0.001);
    EXPECT_EQ(stats.Countdown(1).Frames, 1u);
    // A broadcast has a count-down of its own and is not added to those of the panels: panel 0
    // stays at 4 frames and panel 1 at 1.
    EXPECT_EQ(stats.BroadcastCountdown().Frames, 1u);
    EXPECT_EQ(stats.RandomFrames(5), 4u);
    EXPECT_EQ(stats.RandomFrames(9), 4u);
    EXPECT_EQ(stats.RandomTotal(), 8u);
    // Four rounds of three frames and three single ones: 4 * 3 + 3 = 15. The show-eights frame is
    // in the total although neither count took it.
    EXPECT_EQ(stats.Total(4000 * Ms).Counts.Frames, 15u);
}

TEST(BusStatistics, CountdownBreaks) {
    struct Case {
        std::vector<uint16_t> values;
        uint64_t breaks;
    };
    // A break is a value that is not one less than the value before it, unless that was 0. In 88,
    // 87, 85, 84 the step from 87 to 85 counts once, and 85 to 84 is in order again.
    const Case cases[] = {
        {{5, 4, 3, 2, 1, 0, 5, 4}, 0},  // a new cycle may start after 0
        {{88, 87, 85, 84}, 1},          // 86 lost
        {{0, 0, 0}, 0},                 // start value 0: every frame carries 0
        {{3, 4}, 1},
    };
    for (const auto& c : cases) {
        // A new object for each case, or the last value of one case would be taken as the
        // predecessor of the next case's first.
        CountdownTraffic traffic;
        int64_t t = 0;
        for (uint16_t v : c.values) traffic.Add(v, t += 1000 * Ms);
        EXPECT_EQ(traffic.Breaks, c.breaks);
    }
}

TEST(BusStatistics, PeriodsStartAfresh) {
    BusStatistics stats(1, 0);
    stats.AddBytes(1000);
    stats.AddBadFrame();
    stats.AddSkipped(3);
    // TakePeriod returns what was counted since the start or the previous call, then begins a new
    // period: 1000 bytes in 0.5 s are 2000 bytes/s. The second period runs from 500 to 1500 ms and
    // holds its own 10 bytes alone.
    TrafficRates first = stats.TakePeriod(500 * Ms);
    EXPECT_DOUBLE_EQ(first.BytesPerSecond, 2000.0);
    EXPECT_EQ(first.Counts.BadFrames, 1u);
    EXPECT_EQ(first.Counts.SkippedBytes, 3u);
    stats.AddBytes(10);
    const TrafficRates second = stats.TakePeriod(1500 * Ms);
    EXPECT_EQ(second.Counts.Bytes, 10u);
    EXPECT_DOUBLE_EQ(second.Seconds, 1.0);
    // The total is kept apart from the periods, so taking them does not clear it: 1000 + 10 bytes.
    EXPECT_EQ(stats.Total(2000 * Ms).Counts.Bytes, 1010u);
}

// Feeds a frame through the bus and the session's statistics, as the program does.
void Send(PanelBus& bus, ConnectionStatistics& stats, uint8_t address, uint8_t command,
          uint16_t value, int64_t timeUs) {
    const BusFrame f = Frame(address, command, value);
    stats.AddBytes(FrameSize);
    stats.AddFrame(f, bus.Apply(address, command, value), timeUs);
}

// Close hands back the figures of one connection while those of the session run on. Both results
// are read after the last Close, so the first must still hold its own figures once the second
// connection has come and gone.
TEST(ConnectionStatistics, FiguresOfOneConnectionNeverMixWithTheNext) {
    PanelBus bus({0});
    ConnectionStatistics stats(1, 0);
    // First connection: count-down 3, 2, 1 every 3 ms.
    stats.Open(0);
    // Sent at 10, 13 and 16 ms: three frames, two gaps of 3 ms.
    for (int i = 0; i < 3; ++i)
        Send(bus, stats, 0, CmdDisplayRed, static_cast<uint16_t>(3 - i), (10 + 3 * i) * Ms);
    EXPECT_EQ(stats.CurrentNumber(), 1u);
    const auto first = stats.Close(20 * Ms);
    // A port scan's probe: opened and closed at once, nothing sent.
    stats.Open(30 * Ms);
    // A connection without traffic gives no result and uses up no number, so the next one is
    // number 2 and Connections() ends at 2.
    EXPECT_FALSE(stats.Close(31 * Ms).has_value());
    // Second connection 185 s later: count-down 9, 8 restarting at 4 ms.
    stats.Open(185000 * Ms);
    Send(bus, stats, 0, CmdDisplayRed, 9, 185010 * Ms);
    Send(bus, stats, 0, CmdDisplayRed, 8, 185014 * Ms);
    Send(bus, stats, 5, CmdDisplayRed, 1, 185015 * Ms);  // random
    const auto second = stats.Close(185020 * Ms);

    // Both optionals are dereferenced from here on, so the test has to stop if one is empty.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Number, 1u);
    EXPECT_EQ(second->Number, 2u);
    EXPECT_EQ(stats.Connections(), 2u);
    EXPECT_EQ(first->Stats.Total(first->ClosedUs).Counts.Frames, 3u);
    EXPECT_DOUBLE_EQ(first->Stats.Total(first->ClosedUs).Seconds, 0.020);  // open to close
    EXPECT_EQ(second->Stats.Total(second->ClosedUs).Counts.Frames, 3u);
    EXPECT_EQ(second->Stats.RandomTotal(), 1u);
    const GapSummary g1 = first->Stats.Countdown(0).Times.Gaps();
    EXPECT_EQ(g1.Gaps, 2u);
    EXPECT_DOUBLE_EQ(g1.MaxMs, 3.0);
    const GapSummary g2 = second->Stats.Countdown(0).Times.Gaps();
    EXPECT_EQ(g2.Gaps, 1u);
    EXPECT_DOUBLE_EQ(g2.MinMs, 4.0);
    // The session: every frame, but no gap and no break across the two connections (the
    // 185 s between them and the jump from 1 to 9 belong to neither).
    const CountdownTraffic& session = stats.Session().Countdown(0);
    // Panel 0 got 3 + 2 frames. In one run five frames would make four gaps; without the one
    // between the connections there are 2 + 1 = 3.
    EXPECT_EQ(session.Frames, 5u);
    EXPECT_EQ(session.Breaks, 0u);
    const GapSummary g = session.Times.Gaps();
    EXPECT_EQ(g.Gaps, 3u);
    EXPECT_DOUBLE_EQ(g.MinMs, 3.0);
    EXPECT_DOUBLE_EQ(g.MaxMs, 4.0);
    EXPECT_EQ(stats.Session().Total(185020 * Ms).Counts.Frames, 6u);
}

TEST(PanelReport, ConnectionSummaries) {
    PanelBus bus({0, 7});
    ConnectionStatistics stats(2, 0);
    // Open from 1 s to 2 s, so the rates are taken over 1 s: 10 bytes/s of the line's 1920 are
    // 0.52 %, rounded to 0.5 in the human text.
    stats.Open(1000 * Ms);
    Send(bus, stats, 0, CmdDisplayRed, 2, 1000 * Ms);
    Send(bus, stats, 0, CmdDisplayRed, 1, 1003 * Ms);
    const auto closed = stats.Close(2000 * Ms);
    ASSERT_TRUE(closed);
    // Panel 7 got no frame, so the human summary leaves it out, and the unused broadcast
    // count-down too.
    EXPECT_EQ(HumanConnectionSummary("t", *closed, bus, Language::English),
              (std::vector<std::string>{
                  "t  connection 1 closed after 1.0 s: frames 2, bytes 10; 2.0 frames/s, 10 "
                  "bytes/s, line 0.5 %, bad 0, skipped 0",
                  "  #0 addr 0: count-down: frames 2, interval min/mean/max/sd "
                  "3.00/3.00/3.00/0.00 ms, last 1, breaks 0"}));
    const auto machine = MachineConnectionSummary(*closed, bus);
    // The machine form lists the silent ones as well: the connection, two panels and the
    // broadcast.
    ASSERT_EQ(machine.size(), 4u);
    EXPECT_EQ(machine[0],
              "STATS connection n=1 t=2.000000 seconds=1.000000 frames=2 bytes=10 fps=2.00 "
              "bytes_per_s=10.00 line_pct=0.52 bad=0 skipped=0 opened=1.000000 random=0");
    // rfind with position 0 can match at the very beginning alone, so this tests how the line
    // starts.
    EXPECT_EQ(machine[1].rfind("STATS connection_panel n=1 index=0 address=0 countdown=2 ", 0), 0u);
    EXPECT_EQ(machine[2].rfind("STATS connection_panel n=1 index=1 address=7 countdown=0 ", 0), 0u);
    EXPECT_EQ(machine[3].rfind("STATS connection_broadcast n=1 countdown=0 ", 0), 0u);
}

TEST(PanelReport, FrameLines) {
    // The machine line writes microseconds as seconds with six decimals, 1500123 as 1.500123. The
    // human line is given its time as finished text.
    const BusFrame red = Frame(0, CmdDisplayRed, 123);
    EXPECT_EQ(MachineFrameLine(1500123, red, {0}, Language::English),
              "FRAME t=1.500123 hex=6E00C21EB2 status=OK addr=0 code=2 value=123 kind=red "
              "panels=0 text=\"red 123\"");
    EXPECT_EQ(HumanFrameLine("12:00:00.000001", red, {0, 2}, Language::English),
              "12:00:00.000001  6E 00 C2 1E B2  OK  red 123  -> panels 0, 2");
    EXPECT_EQ(HumanFrameLine("t", red, {}, Language::Russian),
              "t  6E 00 C2 1E B2  OK  красный 123  -> нет табло");
    BusFrame bad = red;
    bad.Bytes[4] = 0;
    bad.ChecksumOk = false;
    EXPECT_EQ(HumanFrameLine("t", bad, {}, Language::English), "t  6E 00 C2 1E 00  BAD CHECKSUM");
    EXPECT_EQ(MachineFrameLine(0, bad, {}, Language::English).substr(0, 51),
              "FRAME t=0.000000 hex=6E00C21E00 status=BAD_CHECKSUM");
    // A run holds its time twice, as a number for the machine line and as text for the human one,
    // then the skipped bytes, the bad frames and the first bytes themselves. The human line leaves
    // out a bad-frame count of 0; the machine line keeps it.
    SkipRun run{2000000, "t", 2, 0, {0xAA, 0x0B}};
    EXPECT_EQ(MachineSkippedLine(run), "SKIP t=2.000000 bytes=2 bad=0 hex=AA0B");
    EXPECT_EQ(HumanSkippedLine(run, Language::English), "t  AA 0B  skipped bytes: 2");
    // A long run shows its first bytes only.
    run = {0, "t", 1000, 3, std::vector<uint8_t>(SkipRunHeadBytes, 0x6E)};
    std::string hex;
    for (std::size_t i = 0; i < SkipRunHeadBytes; ++i) hex += "6E";
    EXPECT_EQ(MachineSkippedLine(run), "SKIP t=0.000000 bytes=1000 bad=3 hex=" + hex);
    const std::string human = HumanSkippedLine(run, Language::Russian);
    EXPECT_EQ(human.rfind("t  6E 6E ", 0), 0u);
    EXPECT_TRUE(human.ends_with(" 6E …  пропущено байт: 1000, неверных кадров: 3")) << human;
    // With no bytes to show, a dash stands in, so hex= still has a value.
    EXPECT_EQ(MachineSkippedLine({0, "t", 0, 2, {}}), "SKIP t=0.000000 bytes=0 bad=2 hex=-");
}

TEST(PanelReport, MachineSummaryNamesPanelStateAndTraffic) {
    PanelBus bus({0, 7});
    BusStatistics stats(2, 0);
    Send(bus, stats, 0, CmdDisplayRed, 124, 0);
    Send(bus, stats, 0, CmdDisplayRed, 123, 1000 * Ms);
    Send(bus, stats, 5, CmdDisplayRed, 42, 1003 * Ms);
    // Counts in the total but is neither count-down nor random. Panel 1 therefore reports
    // countdown=0 with last=-1, as 0 is a value that a count-down really reaches.
    Send(bus, stats, 7, CmdShowDashes, 0, 1004 * Ms);
    const auto lines = MachineSummary(stats, bus, LoopCounters{}, 2000 * Ms);
    const std::vector<std::string> expected = {
        "STATS total t=2.000000 seconds=2.000000 frames=4 bytes=20 fps=2.00 bytes_per_s=10.00 "
        "line_pct=0.52 bad=0 skipped=0 pending=0 random=1 echoed=0 echo_dropped=0 connections=0",
        "STATS panel index=0 address=0 start_address=0 mode=number color=red number=123 "
        "segment=-1 digits=123 countdown=2 breaks=0 last=123 gaps=1 gap_min_ms=1000.000 "
        "gap_mean_ms=1000.000 gap_max_ms=1000.000 gap_sd_ms=0.000",
        "STATS panel index=1 address=7 start_address=7 mode=dashes color=green number=0 "
        "segment=-1 digits=_-- countdown=0 breaks=0 last=-1 gaps=0 gap_min_ms=0.000 "
        "gap_mean_ms=0.000 gap_max_ms=0.000 gap_sd_ms=0.000",
        "STATS broadcast countdown=0 breaks=0 last=-1 gaps=0 gap_min_ms=0.000 gap_mean_ms=0.000 "
        "gap_max_ms=0.000 gap_sd_ms=0.000",
        "STATS random address=5 frames=1",
        "STATS end",
    };
    // Compared as a whole, because the order of the lines, the field names and the number of
    // decimals are all part of what a program reading them relies on.
    EXPECT_EQ(lines, expected);
}

TEST(PanelReport, HumanSummary) {
    PanelBus bus({0});
    BusStatistics stats(1, 0);
    Send(bus, stats, 0, CmdDisplayGreen, 5, 0);
    Send(bus, stats, 3, CmdDisplayGreen, 6, 0);
    const auto lines = HumanSummary(stats, bus, LoopCounters{}, 1000 * Ms, Language::English);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(
        lines[0].rfind("Summary over 1.0 s, connections 0: frames 2, bytes 10; 2.0 frames/s", 0),
        0u);
    // A single frame makes no gap, so the interval figures are left out.
    EXPECT_EQ(lines[1], "#0 addr 0: green 5; count-down: frames 1, last 5, breaks 0");
    EXPECT_EQ(lines[2], "Random frames to other addresses: 1 (address:frames)");
    EXPECT_EQ(lines[3], "  3:1");
}

}  // namespace
}  // namespace dln7w::panel
