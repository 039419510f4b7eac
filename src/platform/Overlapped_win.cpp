/*
 * Ends overlapped operations and looks after those that will not end. CancelAndWait repeats the
 * cancel until the operation is over or time runs out; one still running then goes to Keep, which
 * parks it in a process-wide list behind a mutex. Sweep frees the parked ones that have ended, and
 * each Keep of an operation sweeps first.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Overlapped_win.h"

namespace dln7w {

namespace {

std::atomic<CancelCall> cancelCall{nullptr};

struct Kept {
    std::mutex lock;
    std::vector<std::unique_ptr<Overlapped>> operations;
    std::size_t leaked = 0;
};

Kept& KeptOperations() {
    static Kept kept;
    return kept;
}

}  // namespace

Overlapped::Overlapped() : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    op.hEvent = done.Get();
}

// Clearing `op` wipes its event handle too, so it is put back.
void Overlapped::Rearm() {
    op = OVERLAPPED{};
    op.hEvent = done.Get();
}

CancelCall CurrentCancelCall() {
    const CancelCall call = cancelCall.load(std::memory_order_acquire);
    return call != nullptr ? call : &CancelIoEx;
}

void SetCancelCallForTests(CancelCall call) {
    cancelCall.store(call, std::memory_order_release);
}

bool CancelAndWait(HANDLE file, Overlapped& io, DWORD giveUpMs) {
    const CancelCall cancel = CurrentCancelCall();
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        // A cancel only asks: the operation is over once the system has ended it.
        cancel(file, &io.op);
        const ULONGLONG spent = GetTickCount64() - start;
        // Checked before the subtraction below, which therefore cannot wrap: with 500 allowed and
        // 498 spent, the slice is 2 ms. Even a limit of 0 gets one cancel.
        if (spent >= giveUpMs)
            return io.Ended();
        const DWORD slice = std::min<DWORD>(CancelAgainMs, giveUpMs - static_cast<DWORD>(spent));
        const DWORD w = WaitForSingleObject(io.done.Get(), slice);
        if (w == WAIT_OBJECT_0 || io.Ended())
            return true;
        // A failed wait returns at once, so without the sleep the loop would spin.
        if (w == WAIT_FAILED)
            Sleep(slice);  // a broken event: only the operation's own state can tell
    }
}

void AbandonedOperations::Keep(std::unique_ptr<Overlapped> io) {
    if (!io)
        return;
    // Must run before the lock is taken, since it locks the same non-recursive mutex.
    Sweep();
    Kept& kept = KeptOperations();
    std::lock_guard lock(kept.lock);
    if (kept.operations.size() < Bound) {
        kept.operations.push_back(std::move(io));
        return;
    }
    // The driver may write into it at any time, now or never: it is never freed.
    static_cast<void>(io.release());
    ++kept.leaked;
}

std::size_t AbandonedOperations::Sweep() {
    Kept& kept = KeptOperations();
    // Declared before the lock guard, so it is destroyed after it: the memory is freed with the
    // mutex already released.
    std::vector<std::unique_ptr<Overlapped>> ended;
    std::lock_guard lock(kept.lock);
    const auto alive = std::partition(kept.operations.begin(), kept.operations.end(),
                                      [](const auto& io) { return !io->Ended(); });
    std::move(alive, kept.operations.end(), std::back_inserter(ended));
    kept.operations.erase(alive, kept.operations.end());
    return kept.operations.size();
}

std::size_t AbandonedOperations::Leaked() {
    Kept& kept = KeptOperations();
    std::lock_guard lock(kept.lock);
    return kept.leaked;
}

}  // namespace dln7w
