#pragma once
// A counter that ticks on one thread and is awaited on another, for the load-test tests.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dln7w::test {

// Thread safety: all members may be called from any thread.
class TickCounter {
  public:
    // Notifies under the lock: a waiter that then destroys the counter cannot do so while
    // the notification is still running (ticks stopped from inside are not waited for).
    void Add() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }

    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // Waits until at least `n` were counted; the long limit only keeps a broken build from
    // hanging, it is no timing requirement.
    bool WaitFor(int n, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace dln7w::test
