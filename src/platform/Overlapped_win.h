#pragma once
// One overlapped read or write on a device together with the memory the system writes into
// while it runs, how it is issued and ended in the read and write loops' words, and what
// becomes of it when a driver never completes its cancel: it is kept alive, not freed under
// the driver. Windows only: the serial port layer and its tests.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/SerialIo.h"
#include "platform/Support_win.h"

namespace dln7w {

// The OVERLAPPED of an operation, its event (manual reset, as overlapped I/O wants) and its
// buffer: the system writes into all three until the operation has ended, so they stay
// together on the heap.
// Thread safety: none; the thread that issues the operation owns it (writes: under their
// lock). Once kept by AbandonedOperations, nothing else touches it.
struct Overlapped {
    Overlapped();  // Valid() tells whether the system gave the event
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    bool Valid() const { return done.Valid(); }
    // Clears what the last operation left, for the next one; the event stays.
    void Rearm();
    bool Ended() const { return HasOverlappedIoCompleted(&op); }

    UniqueHandle done;
    OVERLAPPED op{};
    std::vector<uint8_t> buffer;
};

// How the operation on `io` that is over (or, with `wait`, will be) went, and its count.
inline std::pair<IoOutcome, std::size_t> OverlappedResult(HANDLE file, Overlapped& io, bool wait) {
    DWORD n = 0;
    if (GetOverlappedResult(file, &io.op, &n, wait ? TRUE : FALSE))
        return {IoOutcome::Completed, n};
    return {IoOutcomeOfSystemError(static_cast<int>(GetLastError())), n};
}

// Issues an operation of `asked` bytes (`issue` is ReadFile or WriteFile on `io`). One that
// completed at once is asked for its count without waiting; one that failed at once has none:
// whatever `io` still holds belongs to an earlier operation.
template <typename Issue>
IoStep StartOverlapped(HANDLE file, IoOperation& ops, Overlapped& io, std::size_t asked,
                       Issue issue) {
    if (ops.InFlight() || !io.Valid())
        return ops.Issued(asked, IoOutcome::Failed);
    io.Rearm();
    if (issue())
        return ops.Issued(asked, IoOutcome::Completed, OverlappedResult(file, io, false).second);
    return ops.Issued(asked, IoOutcomeOfSystemError(static_cast<int>(GetLastError())));
}

// Ends the operation under way on `io`, waiting for it when `wait`; nothing else is ever
// waited for.
inline IoStep EndOverlapped(HANDLE file, IoOperation& ops, Overlapped& io, bool wait) {
    if (!ops.InFlight())
        return ops.Ended(IoOutcome::Failed, 0);
    const auto [outcome, n] = OverlappedResult(file, io, wait);
    return ops.Ended(outcome, n);
}

// How long a cancelled operation is waited for before it is given up (the close waits for the
// reader and then the writer, so twice this at most), and how often the cancel is asked again
// meanwhile: Wine can lose a cancel that comes while a read takes bytes in.
constexpr DWORD CancelGiveUpMs = 500;
constexpr DWORD CancelAgainMs = 5;

// The call that asks a driver to cancel an operation: CancelIoEx, unless a test put in its own.
using CancelCall = BOOL(WINAPI*)(HANDLE file, LPOVERLAPPED op);
CancelCall CurrentCancelCall();
// Tests: stands for a driver that never completes a cancel (nullptr: CancelIoEx again).
void SetCancelCallForTests(CancelCall call);

// Cancels the operation `io` on `file` and waits until it has ended, for `giveUpMs` at most.
// False when it has not: the driver still owns `io`, which must then go to
// AbandonedOperations::Keep.
bool CancelAndWait(HANDLE file, Overlapped& io, DWORD giveUpMs = CancelGiveUpMs);

// The operations given up on: each stays alive until the system has ended it (a driver that
// completes it late, or at the handle's close), and is freed at the next sweep after that.
// Thread safety: every function may be called from any thread.
class AbandonedOperations {
  public:
    // Operations kept at most; one beyond that is never freed, only counted.
    static constexpr std::size_t Bound = 64;

    static void Keep(std::unique_ptr<Overlapped> io);
    // Frees the ones that have ended; returns how many are still kept.
    static std::size_t Sweep();
    // The operations left alive for good because the bound was full.
    static std::size_t Leaked();
};

}  // namespace dln7w
