#pragma once
// A blocking system call that another thread can end at once, for calls no descriptor wait
// can include (the serial driver's wait for a modem line change). Linux only: used by the
// serial port layer and its test, never by portable code.

#include <pthread.h>

#include <cerrno>

#include <condition_variable>
#include <mutex>

namespace dln7w {

// The call is interrupted by a signal (SIGURG, ignored by default) whose handler does nothing
// and is installed without SA_RESTART, so the call fails with EINTR. A signal that lands just
// before the call begins would be lost: Cancel sends it again until the call has returned.
// Thread safety: Run from one thread at a time; Cancel from any thread.
class InterruptibleCall {
  public:
    InterruptibleCall();  // installs the handler, once per process
    InterruptibleCall(const InterruptibleCall&) = delete;
    InterruptibleCall& operator=(const InterruptibleCall&) = delete;

    // Runs `call` (returning -1 with errno on failure, as system calls do) unless cancelled;
    // false, without running it or after it was interrupted, once Cancel was called. `result`
    // and `error` are the call's return value and errno.
    template <typename Call>
    bool Run(Call call, int& result, int& error) {
        if (!Enter())
            return false;
        result = call();
        error = result < 0 ? errno : 0;
        return Leave();
    }
    // From now on every call is refused; one under way is interrupted and Cancel returns once
    // it has (within about two seconds in any case).
    void Cancel();

  private:
    bool Enter();
    bool Leave();

    std::mutex lock_;
    std::condition_variable left_;
    pthread_t caller_{};
    bool inCall_ = false;
    bool cancelled_ = false;
};

}  // namespace dln7w
