/*
 * Blocks the stop signals so that they queue on a non-blocking signalfd, which Take drains.
 */
#include "platform/StopSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

namespace dln7w {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    // Must come before signalfd: an unblocked signal would still take its default action and end
    // the process.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    fd_.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_.Valid())
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // no watcher: the default action stays
}

int StopSignals::Take() {
    int last = 0;
    signalfd_siginfo info{};
    // Once drained, the non-blocking descriptor fails the read with EAGAIN, which ends the loop.
    while (fd_.Valid() && read(fd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        last = static_cast<int>(info.ssi_signo);
    return last;
}

}  // namespace dln7w
