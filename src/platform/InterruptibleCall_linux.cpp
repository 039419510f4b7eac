#include "platform/InterruptibleCall.h"

#include <signal.h>

#include <chrono>
#include <mutex>

namespace dln7w {

namespace {

constexpr int InterruptSignal = SIGURG;
constexpr int MaxInterrupts = 2000;  // a millisecond apart
constexpr auto InterruptEvery = std::chrono::milliseconds(1);

void Nothing(int /*signal*/) {}

bool InstallHandler() {
    struct sigaction action {};
    action.sa_handler = Nothing;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR
    return sigaction(InterruptSignal, &action, nullptr) == 0;
}

}  // namespace

InterruptibleCall::InterruptibleCall() {
    static std::once_flag installed;
    std::call_once(installed, [] { InstallHandler(); });
}

bool InterruptibleCall::Enter() {
    // The thread that calls may have inherited a mask that blocks the signal.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, InterruptSignal);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    std::lock_guard lock(lock_);
    if (cancelled_)
        return false;
    caller_ = pthread_self();
    inCall_ = true;
    return true;
}

bool InterruptibleCall::Leave() {
    std::lock_guard lock(lock_);
    inCall_ = false;
    left_.notify_all();
    return !cancelled_;
}

void InterruptibleCall::Cancel() {
    std::unique_lock lock(lock_);
    cancelled_ = true;
    // The caller is known to be alive while it is in the call, so the signal finds it.
    for (int n = 0; inCall_ && n < MaxInterrupts; ++n) {
        pthread_kill(caller_, InterruptSignal);
        left_.wait_for(lock, InterruptEvery, [this] { return !inCall_; });
    }
}

}  // namespace dln7w
