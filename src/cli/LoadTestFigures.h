#pragma once
// A load test's figures and its verdict: whether the run held.

#include <chrono>
#include <cstdint>

namespace dln7w::cli {

struct LoadTestFigures {
    // The share of the schedule a run must deliver to hold, in per cent.
    static constexpr double HeldShare = 99.5;

    uint64_t Sent = 0;     // frames whose bytes left the port
    uint64_t NotSent = 0;  // refused, or dropped at the disconnect
    uint64_t Scheduled = 0;
    uint64_t Losses = 0;  // of the link
    std::chrono::milliseconds Elapsed{0};

    double Share() const {
        return Scheduled == 0 ? 0.0
                              : 100.0 * static_cast<double>(Sent) / static_cast<double>(Scheduled);
    }
    // Enough of the schedule sent, nothing lost on the way, the link never lost.
    bool Held() const { return Share() >= HeldShare && NotSent == 0 && Losses == 0; }
};

}  // namespace dln7w::cli
