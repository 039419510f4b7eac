#include "console/QtOwnerQueue.h"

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
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
        scheduled_ = false;
    }
    // A closure that posts again schedules the next turn, so a drain never runs forever.
    for (auto& fn : batch) fn();
}

}  // namespace dln7w
