#include "platform/WakeEvent.h"

#include <windows.h>

#include "platform/Handles_win.h"

namespace dln7w {

namespace {

DWORD Milliseconds(int timeoutMs) {
    return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
}

}  // namespace

WakeEvent::WakeEvent() : impl_(std::make_unique<Impl>()) {
    // Manual reset: it stays signalled for every waiter until consumed, like a counter.
    impl_->event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!impl_->event.Valid())
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateEvent");
}

WakeEvent::~WakeEvent() = default;

void WakeEvent::Signal() {
    SetEvent(impl_->event.Get());
}

bool WakeEvent::IsSignalled() const {
    return Wait(0);
}

bool WakeEvent::Wait(int timeoutMs) const {
    // A failed wait counts as signalled, so that no waiter hangs on a broken event.
    return WaitForSingleObject(impl_->event.Get(), Milliseconds(timeoutMs)) != WAIT_TIMEOUT;
}

bool WakeEvent::Consume() {
    // A Signal between the look and the reset is lost, which is harmless: every consumer looks
    // at its condition again after consuming.
    const bool was = IsSignalled();
    ResetEvent(impl_->event.Get());
    return was;
}

WakeWait WaitForEither(const WakeEvent& first, const WakeEvent& second, int timeoutMs) {
    const HANDLE handles[2] = {WaitHandleOf(first), WaitHandleOf(second)};
    // With both signalled, the lower index is reported: the first one wins.
    switch (WaitForMultipleObjects(2, handles, FALSE, Milliseconds(timeoutMs))) {
        case WAIT_OBJECT_0:
            return WakeWait::First;
        case WAIT_OBJECT_0 + 1:
            return WakeWait::Second;
        case WAIT_TIMEOUT:
            return WakeWait::TimedOut;
        default:
            return WakeWait::Failed;
    }
}

}  // namespace dln7w
