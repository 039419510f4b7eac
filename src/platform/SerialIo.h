#pragma once
// The decisions of the port's read and write loops, apart from the system calls they make:
// what a loop does once an operation on the device came back (at once, or later), and when a
// read that gathers bytes is due. Each system's port code says in these words what its calls
// returned; the words decide the same way on every system.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace dln7w {

// How a read gathers bytes (milliseconds; 0 means no such limit).
struct ReadTimeouts {
    uint32_t IntervalMs = 0;  // after the first byte: the line quiet this long ends the read
    uint32_t PerByteMs = 0;   // total limit: PerByteMs × bytes asked for + ConstantMs
    uint32_t ConstantMs = 0;
    // After the first byte: the read ends this long after it however the line goes on, so a
    // peer that never pauses is still shown promptly.
    uint32_t BurstMs = 100;
};

// How an operation on the device went.
enum class IoOutcome : uint8_t {
    Completed,   // done, having moved the bytes given (a write may move fewer than asked)
    Pending,     // under way: it completes later
    Aborted,     // cancelled (by the loop itself, a purge or the driver) after the bytes given
    TimedOut,    // ended by the driver's own time-out, as an error, after the bytes given
    DeviceLost,  // the device is gone: removed, its handle no longer valid, access withdrawn
    Failed,      // any other error
};

// What the loop does next about the operation.
enum class IoAction : uint8_t {
    Wait,           // under way: wait for it (with the close event), then end it
    Take,           // over: count the bytes it moved (perhaps none) and go on
    Retry,          // refused before it started: issue it again
    ReportLost,     // the device is gone
    ReportFailure,  // any other failure
};

struct IoStep {
    IoAction Action = IoAction::ReportFailure;
    std::size_t Bytes = 0;  // with Take: the bytes it moved
    std::size_t Left = 0;   // with Take: of those asked, the bytes not moved (a write goes on)
};

// The class of a system error code from a failed read or write (errno on one system, the
// last-error code on another); defined once per system.
IoOutcome IoOutcomeOfSystemError(int error);

// One kind of operation (reads, or writes) on a port, at most one in flight: only an
// operation under way is ever waited for, and bytes are counted only from one that ended.
// Thread safety: none; the thread that runs the loop owns it (writes: under their lock).
class IoOperation {
  public:
    // Immediate refusals in a row after which the port counts as failed.
    static constexpr int MaxRefusalsInARow = 8;

    // The call that issues an operation of `asked` bytes came back with `outcome`; `bytes` is
    // what it moved when it completed at once (a call that failed moved nothing).
    IoStep Issued(std::size_t asked, IoOutcome outcome, std::size_t bytes = 0);
    // The operation in flight came to `outcome` after moving `bytes` (Pending: not yet).
    IoStep Ended(IoOutcome outcome, std::size_t bytes);
    // The operation in flight was cancelled and never ended: it is given up, and the port with
    // it (what it moved can never be known).
    IoStep Abandoned();
    bool InFlight() const { return inFlight_; }
    std::size_t Asked() const { return asked_; }  // of the operation in flight or last issued

  private:
    IoStep Took(std::size_t bytes);

    bool inFlight_ = false;
    std::size_t asked_ = 0;
    int refusals_ = 0;
};

// When one read that gathers bytes is due: its total limit, the quiet interval after a byte,
// the hand-over of a burst that never pauses, and the watch while no byte has come.
// Thread safety: none; the reading thread owns it.
class ReadClock {
  public:
    using Clock = std::chrono::steady_clock;

    ReadClock(const ReadTimeouts& timeouts, std::size_t size, Clock::time_point now);
    // Bytes came; the first ones start the burst's limit.
    void Received(Clock::time_point now);
    // How long to wait for more, in whole milliseconds rounded up; negative: no limit.
    long WaitMs(bool watching, int idleMs, Clock::time_point now) const;
    // The total limit, or once bytes came the burst's, has passed: hand over what there is.
    bool Due(Clock::time_point now) const;
    bool TotalDue(Clock::time_point now) const;

  private:
    uint32_t intervalMs_;
    uint32_t burstMs_;
    bool hasTotal_;
    Clock::time_point totalEnd_;
    bool received_ = false;
    Clock::time_point burstEnd_;
};

}  // namespace dln7w
