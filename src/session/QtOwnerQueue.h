#pragma once
// The owner queue of the console: closures run on the Qt event loop of the thread that created
// the queue (the user-interface thread).

#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

#include "platform/OwnerQueue.h"

namespace dln7w {

// Closures wait in a queue of our own; the first one of a burst posts one queued call of
// Drain to the event loop, which runs the closures queued by then in the order posted, for a
// slice of time at most per event-loop turn.
// Handing the closures over under our own lock (and not inside Qt's posted event) keeps the
// hand-off visible to ThreadSanitizer. Closures still queued when the object is destroyed are
// dropped, and so is its pending call.
//
// Thread safety: Post may be called from any thread while the object exists and never waits
// for the owner thread; the closures run on the object's thread.
class QtOwnerQueue final : public QObject, public OwnerQueue {
    Q_OBJECT

  public:
    QtOwnerQueue() = default;
    void Post(std::function<void()> fn) override;

  private slots:
    void Drain();

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool scheduled_ = false;  // a call of Drain is on its way
};

}  // namespace dln7w
