#pragma once
// Hands closures from any thread to the owner (user-interface) thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace dln7w {

// Thread safety: Post may be called from any thread and never blocks for long; closures run
// on the owner thread in the order they were posted.
class OwnerQueue {
  public:
    virtual ~OwnerQueue() = default;
    virtual void Post(std::function<void()> fn) = 0;
};

// For tests and command-line programs: the owner thread drains the queue itself.
// Thread safety: Post from any thread; Drain, DrainUntil and WaitUntilQueued on the owner thread.
class PlainOwnerQueue final : public OwnerQueue {
  public:
    void Post(std::function<void()> fn) override;

    // Runs every closure queued so far on the calling thread; returns how many ran.
    std::size_t Drain();

    // Drains until `done()` holds or the time-out passes; returns `done()`.
    bool DrainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Waits, without running anything, until a closure is queued or the time-out passes;
    // true when one is.
    bool WaitUntilQueued(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace dln7w
