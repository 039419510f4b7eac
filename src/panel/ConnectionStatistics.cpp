/*
 * Passes each count to the session and, between Open and Close, also to the statistics of the
 * connection in progress. The connection gets its number only at its first bytes, so one that
 * stayed silent uses up no number and Close returns nothing for it.
 */
#include "panel/ConnectionStatistics.h"

#include <utility>

namespace dln7w::panel {

ConnectionStatistics::ConnectionStatistics(std::size_t panelCount, int64_t startUs)
    : panelCount_(panelCount), session_(panelCount, startUs) {}

void ConnectionStatistics::Open(int64_t timeUs) {
    current_.emplace(panelCount_, timeUs);
    currentNumber_ = 0;
    openedUs_ = timeUs;
    session_.StartSegment();
}

std::optional<ClosedConnection> ConnectionStatistics::Close(int64_t timeUs) {
    std::optional<ClosedConnection> closed;
    if (current_ && currentNumber_ > 0) {
        closed = ClosedConnection{currentNumber_, openedUs_, timeUs, std::move(*current_)};
    }
    current_.reset();
    currentNumber_ = 0;
    return closed;
}

bool ConnectionStatistics::AddBytes(std::size_t count) {
    session_.AddBytes(count);
    if (!current_)
        return false;
    current_->AddBytes(count);
    // True comes at most once per Open: a count of zero leaves the connection unnumbered, and
    // later bytes find it numbered.
    if (currentNumber_ > 0 || count == 0)
        return false;
    currentNumber_ = ++connections_;
    return true;
}

void ConnectionStatistics::AddBadFrame() {
    session_.AddBadFrame();
    if (current_)
        current_->AddBadFrame();
}

void ConnectionStatistics::AddSkipped(std::size_t count) {
    session_.AddSkipped(count);
    if (current_)
        current_->AddSkipped(count);
}

void ConnectionStatistics::AddFrame(const BusFrame& frame, const std::vector<int>& actedPanels,
                                    int64_t timeUs) {
    session_.AddFrame(frame, actedPanels, timeUs);
    if (current_)
        current_->AddFrame(frame, actedPanels, timeUs);
}

void ConnectionStatistics::AddPanel() {
    // The next Open sizes its statistics by this count: 2 panels at the start and one added give
    // 3.
    ++panelCount_;
    session_.AddPanel();
    if (current_)
        current_->AddPanel();
}

}  // namespace dln7w::panel
