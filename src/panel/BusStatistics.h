#pragma once
// Bus traffic as the load test produces it: rates, line share, count-down and random frames.
//
// A count-down frame is a green/red display frame addressed to a simulated panel's own
// address (the console's load test sends its count-down to the panel under test); a green/
// red frame to the broadcast address is counted as the broadcast count-down; a green/red
// frame to an address no simulated panel has is a random frame. With the broadcast target
// the console's random frames may hit a simulated panel's address and then count as its
// count-down: the bus cannot tell them apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panel/FrameDecoder.h"

namespace dln7w::panel {

inline constexpr double LineBitsPerSecond = 19200.0;
inline constexpr double BitsPerByte = 10.0;  // 8N1: start bit, 8 data bits, stop bit

// Share of a 19200 bit/s 8N1 line that `bytes` in `seconds` occupy (1.0 = saturated).
double LineShare(uint64_t bytes, double seconds);

struct GapSummary {
    uint64_t Gaps = 0;
    double MinMs = 0;
    double MeanMs = 0;
    double MaxMs = 0;
    double StdDevMs = 0;  // population standard deviation
};

// Spread of the gaps between consecutive events.
class IntervalSeries {
  public:
    void Add(int64_t timeUs);
    // The next event has no gap to the one before (a new connection began in between).
    void Restart() { haveLast_ = false; }
    uint64_t Events() const { return events_; }
    GapSummary Gaps() const;

  private:
    uint64_t events_ = 0;
    uint64_t gaps_ = 0;
    bool haveLast_ = false;
    int64_t lastUs_ = 0;
    double minMs_ = 0;
    double maxMs_ = 0;
    double mean_ = 0;  // Welford's running mean and sum of squared deviations
    double m2_ = 0;
};

struct CountdownTraffic {
    uint64_t Frames = 0;
    IntervalSeries Times;
    int LastValue = -1;  // -1 before the first
    // Values that are not one below the previous one; any value may follow a 0 (a new
    // cycle begins). Lost or reordered count-down frames show up here.
    uint64_t Breaks = 0;
    bool Restarted = false;  // the next value follows no earlier one

    void Add(uint16_t value, int64_t timeUs);
    // A new connection: its first value is no break, its first gap is not measured.
    void Restart();
};

struct TrafficCounts {
    uint64_t Frames = 0;  // valid frames
    uint64_t Bytes = 0;   // every byte received
    uint64_t BadFrames = 0;
    uint64_t SkippedBytes = 0;
};

struct TrafficRates {
    double Seconds = 0;
    TrafficCounts Counts;
    double FramesPerSecond = 0;
    double BytesPerSecond = 0;
    double LineShare = 0;
};

// Thread safety: none; owned by the panel's single loop. Times are microseconds of one
// monotonic clock, passed in so tests need no clock.
class BusStatistics {
  public:
    BusStatistics(std::size_t panelCount, int64_t startUs);

    void AddBytes(std::size_t count) { AddCount(&TrafficCounts::Bytes, count); }
    void AddBadFrame() { AddCount(&TrafficCounts::BadFrames, 1); }
    void AddSkipped(std::size_t count) { AddCount(&TrafficCounts::SkippedBytes, count); }
    // A valid frame and the indices of the simulated panels that acted on it.
    void AddFrame(const BusFrame& frame, const std::vector<int>& actedPanels, int64_t timeUs);

    // A new connection begins: count-down gaps and breaks are not measured across it.
    void StartSegment();

    // Traffic since the previous call (or the start); starts the next period.
    TrafficRates TakePeriod(int64_t nowUs);
    // Traffic since the start.
    TrafficRates Total(int64_t nowUs) const;

    std::size_t PanelCount() const { return countdown_.size(); }
    // One more panel joined the bus.
    void AddPanel() { countdown_.emplace_back(); }
    const CountdownTraffic& Countdown(std::size_t panel) const { return countdown_.at(panel); }
    const CountdownTraffic& BroadcastCountdown() const { return broadcast_; }
    uint64_t RandomFrames(uint8_t address) const { return random_[address]; }
    uint64_t RandomTotal() const;

  private:
    void AddCount(uint64_t TrafficCounts::*field, std::size_t count);
    static TrafficRates Rates(const TrafficCounts& counts, double seconds);

    int64_t startUs_;
    int64_t periodStartUs_;
    TrafficCounts total_;
    TrafficCounts period_;
    std::vector<CountdownTraffic> countdown_;
    CountdownTraffic broadcast_;
    std::array<uint64_t, 256> random_{};
};

}  // namespace dln7w::panel
