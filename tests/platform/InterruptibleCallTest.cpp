// A blocking system call that another thread ends at once: the serial driver's wait for a
// modem line change is one. A pseudo-terminal has no modem lines to wait for, so the call here
// is a read of an empty pipe, which blocks the same way until a signal ends it.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/InterruptibleCall.h"
#include "platform/UniqueFd.h"

namespace dln7w {
namespace {

struct Pipe {
    Pipe() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(pipe(fds), 0);
        read.Reset(fds[0]);
        write.Reset(fds[1]);
    }
    UniqueFd read;
    UniqueFd write;
};

struct Outcome {
    bool ran = false;
    int result = 0;
    int error = 0;
};

// Blocks in a read of `fd` (nothing is ever written) until cancelled.
Outcome BlockIn(InterruptibleCall& call, int fd, std::atomic<bool>& entered) {
    Outcome o;
    char byte = 0;
    o.ran = call.Run(
        [&] {
            entered = true;
            return static_cast<int>(::read(fd, &byte, 1));
        },
        o.result, o.error);
    return o;
}

TEST(InterruptibleCall, CancelEndsACallUnderWay) {
    // With the signal blocked where the call is made too: the call unblocks it for itself.
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        Pipe pipe;
        InterruptibleCall call;
        std::atomic<bool> entered{false};
        Outcome outcome;
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGURG);
        sigset_t old;
        pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &mask, &old);
        std::thread caller([&] { outcome = BlockIn(call, pipe.read.Get(), entered); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        while (!entered) std::this_thread::yield();
        call.Cancel();  // returns once the call has returned
        caller.join();
        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(outcome.result, -1);
        EXPECT_EQ(outcome.error, EINTR);
    }
}

TEST(InterruptibleCall, NothingRunsOnceCancelled) {
    InterruptibleCall call;
    call.Cancel();  // nothing under way: returns at once
    bool called = false;
    int result = 7;
    int error = 0;
    EXPECT_FALSE(call.Run(
        [&] {
            called = true;
            return 0;
        },
        result, error));
    EXPECT_FALSE(called);
    EXPECT_EQ(result, 7);
}

TEST(InterruptibleCall, ACallThatReturnsTellsItsResult) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.write.Get(), "x", 1), 1);
    InterruptibleCall call;
    char byte = 0;
    int result = 0;
    int error = -1;
    EXPECT_TRUE(call.Run([&] { return static_cast<int>(::read(pipe.read.Get(), &byte, 1)); },
                         result, error));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(byte, 'x');
    // A failing call tells its errno.
    EXPECT_TRUE(call.Run([] { return static_cast<int>(::read(-1, nullptr, 0)); }, result, error));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EBADF);
}

TEST(InterruptibleCall, AStraySignalHarmsNothing) {
    const InterruptibleCall call;  // its handler is in place
    ASSERT_EQ(raise(SIGURG), 0);
    SUCCEED();
}

}  // namespace
}  // namespace dln7w
