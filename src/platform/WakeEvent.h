#pragma once
// An event one thread signals and another waits for, which any wait on the device can include
// (so a stop or a new request ends a wait for the device at once).

#include <memory>
#include <system_error>

namespace dln7w {

// Thread safety: Signal, IsSignalled and Wait may be called from any thread; Consume by the
// one thread that waits.
class WakeEvent {
  public:
    struct Impl;  // the system's waitable object, defined in its files

    WakeEvent();  // throws std::system_error (with the system's reason) when none can be made
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Stays signalled until consumed: a close event that is never consumed stays set for good.
    void Signal();
    bool IsSignalled() const;        // without waiting
    bool Wait(int timeoutMs) const;  // true once signalled; false when the time ran out
    // Clears the signal; true when it was set.
    bool Consume();

    // For the system's own files, which wait on it together with other objects.
    const Impl& Native() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// What a wait on two events ended with.
enum class WakeWait {
    First,     // the first event is signalled (it wins when both are)
    Second,    // only the second one is
    TimedOut,  // neither, within the time
    Failed,    // the wait itself failed
};

// Waits until either event is signalled or `timeoutMs` passes (negative: no limit). Neither
// event is consumed.
WakeWait WaitForEither(const WakeEvent& first, const WakeEvent& second, int timeoutMs);

}  // namespace dln7w
