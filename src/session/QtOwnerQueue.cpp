#include "session/QtOwnerQueue.h"

#include <chrono>

#include <QMetaObject>

namespace dln7w {

void QtOwnerQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(fn));
        if (scheduled_)
            return;
        scheduled_ = true;
    }
    // Invoked by name: the posted call carries nothing of ours across the threads.
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void QtOwnerQueue::Drain() {
    // One turn of the event loop works for a slice of time at most: a flood of received data
    // (each burst a long log line) must not freeze the window. The rest waits for the next turn.
    constexpr auto Slice = std::chrono::milliseconds(20);
    const auto end = std::chrono::steady_clock::now() + Slice;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
        scheduled_ = false;
    }
    while (!batch.empty()) {
        const std::function<void()> fn = std::move(batch.front());
        batch.pop_front();
        fn();  // a closure that posts again schedules the next turn itself
        if (!batch.empty() && std::chrono::steady_clock::now() >= end) {
            bool reschedule = false;
            {
                std::lock_guard lock(mutex_);
                // What is left goes back in front of anything posted meanwhile: order is kept.
                batch.insert(batch.end(), std::make_move_iterator(pending_.begin()),
                             std::make_move_iterator(pending_.end()));
                pending_.swap(batch);
                reschedule = !scheduled_;
                scheduled_ = true;
            }
            if (reschedule)
                QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
            return;
        }
    }
}

}  // namespace dln7w
