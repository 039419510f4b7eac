// Stop requests by signal: the watcher learns which one came, so that a program can end with
// the status that signal calls for.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include "platform/StopSignals.h"

namespace dln7w {
namespace {

TEST(StopSignals, TellWhichSignalCame) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        StopSignals stop;
        ASSERT_GE(stop.Fd(), 0);
        EXPECT_EQ(stop.Take(), 0);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(signal);
            // Blocked, so it waits for the descriptor instead of ending the test.
            ASSERT_EQ(raise(signal), 0);
            EXPECT_EQ(stop.Take(), signal);
            EXPECT_EQ(stop.Take(), 0);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace dln7w
