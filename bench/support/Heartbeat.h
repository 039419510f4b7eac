#pragma once
// Event-loop stall measurement shared by the window benchmarks.

#include <algorithm>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace dln7w::bench {

// Worst lateness of a 10 ms timer: how long the event loop was kept from turning.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worstLateNs_ = std::max(worstLateNs_, now - last_ - 10'000'000);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void Reset() {
        last_ = clock_.nsecsElapsed();
        worstLateNs_ = 0;
    }
    double WorstStallMs() const { return static_cast<double>(worstLateNs_) / 1e6; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worstLateNs_ = 0;
};

}  // namespace dln7w::bench
