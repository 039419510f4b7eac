#pragma once
// The session's traffic and that of each connection. A connection is one open..close of the
// port by another program (the console); figures of one connection never mix with those of
// the next. A connection that carried no bytes, such as a port scan's probe that opens and
// closes the port at once, does not count as one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "panel/BusStatistics.h"

namespace dln7w::panel {

// A connection that ended.
struct ClosedConnection {
    uint64_t Number = 0;  // 1, 2, ... among connections that carried bytes
    int64_t OpenedUs = 0;
    int64_t ClosedUs = 0;
    BusStatistics Stats;
};

// Thread safety: none; owned by the panel's single loop. Times are microseconds of one
// monotonic clock, passed in so tests need no clock.
class ConnectionStatistics {
  public:
    ConnectionStatistics(std::size_t panelCount, int64_t startUs);

    // The port went from closed to open.
    void Open(int64_t timeUs);
    // The port went from open to closed: the connection, when it carried bytes.
    std::optional<ClosedConnection> Close(int64_t timeUs);

    // True when these are the first bytes of the connection in progress: from now on it
    // counts as a connection and has its number.
    bool AddBytes(std::size_t count);
    void AddBadFrame();
    void AddSkipped(std::size_t count);
    void AddFrame(const BusFrame& frame, const std::vector<int>& actedPanels, int64_t timeUs);
    // One more panel joined the bus: it is counted from now on.
    void AddPanel();

    BusStatistics& Session() { return session_; }
    const BusStatistics& Session() const { return session_; }
    // The connection in progress; nullptr while the port is closed.
    const BusStatistics* Current() const { return current_ ? &*current_ : nullptr; }
    // Its number, 0 until its first byte.
    uint64_t CurrentNumber() const { return currentNumber_; }
    int64_t CurrentOpenedUs() const { return openedUs_; }
    // Connections that carried bytes, the one in progress included.
    uint64_t Connections() const { return connections_; }

  private:
    std::size_t panelCount_;
    BusStatistics session_;
    std::optional<BusStatistics> current_;
    uint64_t currentNumber_ = 0;
    int64_t openedUs_ = 0;
    uint64_t connections_ = 0;
};

}  // namespace dln7w::panel
