#pragma once
// The lines the panel prints: for people (in Russian or English) and for scripts.
//
// Machine lines are one keyword, then blank-separated key=value fields whose values hold
// no blanks; only `text="..."` (always last) is quoted and may hold blanks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "panel/BusStatistics.h"
#include "panel/CommandText.h"
#include "panel/ConnectionStatistics.h"
#include "panel/FrameDecoder.h"
#include "panel/LineCoalescer.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

// Counters kept by the program around the bus model.
struct LoopCounters {
    std::size_t PendingBytes = 0;  // an incomplete frame at the end
    uint64_t Echoed = 0;           // frames sent back with --echo
    uint64_t EchoDropped = 0;      // echoes the pty had no room for
    uint64_t HiddenLines = 0;      // frame lines not printed to a busy terminal
    uint64_t Connections = 0;      // connections that carried bytes
};

// "12:34:56.123456" (local time) from seconds and microseconds since the epoch.
std::string ClockText(int64_t epochSeconds, int64_t micros);
// "12.345678" from microseconds.
std::string SecondsText(int64_t us);
// "6E00821E52": the bytes as uppercase hex without blanks.
std::string CompactHex(const uint8_t* bytes, std::size_t count);

// "12:34:56.123456  6E 00 82 1E 52  OK  red 123  -> panel 0"
std::string HumanFrameLine(const std::string& clock, const BusFrame& frame,
                           const std::vector<int>& acted, Language lang);
// FRAME t=0.123456 hex=6E00821E52 status=OK|BAD_CHECKSUM addr=0 code=2 value=123 kind=red
//       panels=0|0,1|- text="red 123"
std::string MachineFrameLine(int64_t tUs, const BusFrame& frame, const std::vector<int>& acted,
                             Language lang);

// "12:34:56.123456  AA BB  skipped bytes: 2, bad frames: 1" (at most the first
// SkipRunHeadBytes bytes are shown, then "…").
std::string HumanSkippedLine(const SkipRun& run, Language lang);
// SKIP t=0.123456 bytes=2 bad=0 hex=AABB (hex: the first bytes, at most SkipRunHeadBytes;
// "-" for none)
std::string MachineSkippedLine(const SkipRun& run);

// OPEN t=0.123456 / CLOSE t=0.123456: another program opened or closed the port.
std::string MachinePortLine(int64_t tUs, bool opened);
// "12:34:56.123456  connection 2: port opened by a program", told with its first byte.
std::string HumanConnectionOpened(const std::string& clock, uint64_t number, Language lang);
// "12:34:56.123456  connection 2 closed after 12.3 s: frames ..., then a line per panel
// with count-down frames, broadcast count-down and random frames.
std::vector<std::string> HumanConnectionSummary(const std::string& clock,
                                                const ClosedConnection& connection,
                                                const PanelBus& bus, Language lang);
// STATS connection n=2 t=<closed> opened=<opened> seconds=... frames=... ... random=...,
// STATS connection_panel n=2 index=... address=... countdown=... (one per panel),
// STATS connection_broadcast n=2 countdown=...
std::vector<std::string> MachineConnectionSummary(const ClosedConnection& connection,
                                                  const PanelBus& bus);

// "334 frames/s, 1670 bytes/s, line 87.0 %, bad 0, skipped 0"
std::string HumanRatesText(const TrafficRates& rates, Language lang);
// STATS second t=... seconds=... frames=... bytes=... fps=... bytes_per_s=... line_pct=...
//       bad=... skipped=...
std::string MachineRatesLine(const char* kind, int64_t tUs, const TrafficRates& rates);

// The random frames' addresses the human summary names, busiest first; the rest are counted
// together.
inline constexpr std::size_t RandomAddressesShown = 8;

// The final report: totals, each panel's state and count-down, broadcast count-down,
// random frames of the busiest addresses and a count of the rest.
std::vector<std::string> HumanSummary(const BusStatistics& stats, const PanelBus& bus,
                                      const LoopCounters& counters, int64_t nowUs, Language lang);
// STATS total ... connections=N, STATS panel ... (one per panel), STATS broadcast ...,
// STATS random address=N frames=M (one per address with frames), STATS end
std::vector<std::string> MachineSummary(const BusStatistics& stats, const PanelBus& bus,
                                        const LoopCounters& counters, int64_t nowUs);

}  // namespace dln7w::panel
