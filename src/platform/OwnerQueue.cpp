/*
 * Keeps closures in a mutex-guarded queue and runs them outside the lock. Drain swaps the whole
 * queue into a local batch, so a closure can post again without deadlock, and what it posts waits
 * for the next drain.
 */
#include "platform/OwnerQueue.h"

namespace dln7w {

void PlainOwnerQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    posted_.notify_one();
}

std::size_t PlainOwnerQueue::Drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& fn : batch) fn();
    return batch.size();
}

bool PlainOwnerQueue::DrainUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Drain();
        if (done())
            return true;
        std::unique_lock lock(mutex_);
        // The predicate sees a closure posted since Drain, so no wake-up is lost; after a
        // time-out, one last drain precedes the final done().
        if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
            lock.unlock();
            Drain();
            return done();
        }
    }
}

bool PlainOwnerQueue::WaitUntilQueued(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
}

}  // namespace dln7w
