/*
 * Sorts the valid frames of the bus into count-down, broadcast and random traffic and turns byte
 * and frame counts into rates. Each count goes into a running total and a current period, which
 * TakePeriod reports and clears. Count-down frames also feed a gap series that keeps only running
 * figures, so memory does not grow with traffic.
 */
#include "panel/BusStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "protocol/CommandFrame.h"

namespace dln7w::panel {

double LineShare(uint64_t bytes, double seconds) {
    if (seconds <= 0)
        return 0;
    // At 10 bits a byte, 960 bytes in one second are 9600 of 19200 bits, a share of 0.5.
    return static_cast<double>(bytes) * BitsPerByte / (LineBitsPerSecond * seconds);
}

void IntervalSeries::Add(int64_t timeUs) {
    ++events_;
    const bool first = !haveLast_;
    const int64_t lastUs = std::exchange(lastUs_, timeUs);
    haveLast_ = true;
    if (first)
        return;
    const double gapMs = static_cast<double>(timeUs - lastUs) / 1000.0;
    const auto gaps = static_cast<double>(++gaps_);
    if (gaps_ == 1) {
        minMs_ = maxMs_ = gapMs;
    } else {
        minMs_ = std::min(minMs_, gapMs);
        maxMs_ = std::max(maxMs_, gapMs);
    }
    // Gaps of 10 and 20 ms: the first sets the mean to 10 and the sum to 0; the second has delta
    // 10, moves the mean to 15 and adds 10 * 5 = 50. Gaps() then gives sqrt(50 / 2) = 5. The
    // second factor must use the updated mean.
    const double delta = gapMs - mean_;
    mean_ += delta / gaps;
    m2_ += delta * (gapMs - mean_);
}

GapSummary IntervalSeries::Gaps() const {
    GapSummary s;
    if (gaps_ == 0)
        return s;
    s.Gaps = gaps_;
    s.MinMs = minMs_;
    s.MaxMs = maxMs_;
    s.MeanMs = mean_;
    s.StdDevMs = std::sqrt(m2_ / static_cast<double>(s.Gaps));
    return s;
}

void CountdownTraffic::Add(uint16_t value, int64_t timeUs) {
    // The test for > 0 covers both the -1 before the first value and the 0 that ends a cycle.
    // After 88, 87 is in order; 86 or a repeated 88 is one break.
    if (!Restarted && LastValue > 0 && value != LastValue - 1)
        ++Breaks;
    Restarted = false;
    LastValue = value;
    ++Frames;
    Times.Add(timeUs);
}

void CountdownTraffic::Restart() {
    Restarted = true;
    Times.Restart();
}

BusStatistics::BusStatistics(std::size_t panelCount, int64_t startUs)
    : startUs_(startUs), periodStartUs_(startUs), countdown_(panelCount) {}

void BusStatistics::AddCount(uint64_t TrafficCounts::*field, std::size_t count) {
    total_.*field += count;
    period_.*field += count;
}

void BusStatistics::AddFrame(const BusFrame& frame, const std::vector<int>& actedPanels,
                             int64_t timeUs) {
    AddCount(&TrafficCounts::Frames, 1);
    const uint8_t command = frame.Command();
    if (command != CmdDisplayGreen && command != CmdDisplayRed)
        return;
    // Tested before the acting panels, so a broadcast that several panels act on counts once here
    // and not in their own count-downs.
    if (frame.Address() == BroadcastAddress) {
        broadcast_.Add(frame.Value(), timeUs);
    } else if (actedPanels.empty()) {
        ++random_[frame.Address()];
    } else {
        for (int panel : actedPanels)
            countdown_.at(static_cast<std::size_t>(panel)).Add(frame.Value(), timeUs);
    }
}

void BusStatistics::StartSegment() {
    for (auto& c : countdown_) c.Restart();
    broadcast_.Restart();
}

TrafficRates BusStatistics::Rates(const TrafficCounts& counts, double seconds) {
    TrafficRates r;
    r.Seconds = seconds;
    r.Counts = counts;
    if (seconds > 0) {
        r.FramesPerSecond = static_cast<double>(counts.Frames) / seconds;
        r.BytesPerSecond = static_cast<double>(counts.Bytes) / seconds;
    }
    r.LineShare = LineShare(counts.Bytes, seconds);
    return r;
}

TrafficRates BusStatistics::TakePeriod(int64_t nowUs) {
    // Microseconds become seconds; a period of no length gives zero rates instead of a division by
    // zero.
    const TrafficRates r = Rates(period_, static_cast<double>(nowUs - periodStartUs_) / 1e6);
    period_ = {};
    periodStartUs_ = nowUs;
    return r;
}

TrafficRates BusStatistics::Total(int64_t nowUs) const {
    return Rates(total_, static_cast<double>(nowUs - startUs_) / 1e6);
}

uint64_t BusStatistics::RandomTotal() const {
    return std::accumulate(random_.begin(), random_.end(), uint64_t{0});
}

}  // namespace dln7w::panel
