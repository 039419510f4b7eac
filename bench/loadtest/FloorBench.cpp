// The floor under the console's and the panel's CPU during a load test: one thread sleeps in
// ppoll to each 3 ms deadline and writes a five-byte frame into a pseudo-terminal's slave, as
// the console's timer thread does at the least; another waits in poll on the master and reads,
// as the panel does at the least. Nothing is logged, decoded or drawn.

#include "FloorBench.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "support/Pty.h"

namespace dln7w::bench {

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes a frame at every 3 ms deadline until `end`; its CPU time and the frames it wrote.
void Write(int fd, Clock::time_point end, double& cpu, long& frames) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // as the console's timer thread
    const double before = ThreadCpuSeconds();
    constexpr std::array<uint8_t, 5> Frame = {0x6E, 0x05, 0x5A, 0x2E, 0xC4};
    auto next = Clock::now();
    for (;;) {
        next += std::chrono::milliseconds(3);
        const auto now = Clock::now();
        if (now >= end)
            break;
        if (next > now) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
            const timespec wait{static_cast<time_t>(ns.count() / 1'000'000'000),
                                static_cast<long>(ns.count() % 1'000'000'000)};
            ppoll(nullptr, 0, &wait, nullptr);
        }
        if (write(fd, Frame.data(), Frame.size()) == static_cast<ssize_t>(Frame.size()))
            ++frames;
    }
    cpu = ThreadCpuSeconds() - before;
}

// Reads the master until told to stop; its CPU time.
void Read(int fd, const std::atomic<bool>& stop, double& cpu) {
    const double before = ThreadCpuSeconds();
    std::array<uint8_t, 4096> buffer{};
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(fd, buffer.data(), buffer.size()) < 0)
            break;
    }
    cpu = ThreadCpuSeconds() - before;
}

}  // namespace

void MeasureFloor(int seconds) {
    test::PtyPair pty;
    const int slave = open(pty.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::printf("floor: cannot open the pty's slave\n");
        return;
    }
    double writerCpu = 0, readerCpu = 0;
    long frames = 0;
    std::atomic<bool> stop{false};
    std::thread reader([&] { Read(pty.Master(), stop, readerCpu); });
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::thread writer([&] { Write(slave, end, writerCpu, frames); });
    writer.join();
    stop = true;
    reader.join();
    close(slave);
    std::printf(
        "floor: a bare thread woken every 3 ms to write a frame into a pty used %.2f s in %d s "
        "(%.1f us a frame), a bare reader of the master %.2f s (%.1f us a frame): writer / "
        "reader %.2fx\n",
        writerCpu, seconds, frames > 0 ? 1e6 * writerCpu / static_cast<double>(frames) : 0.0,
        readerCpu, frames > 0 ? 1e6 * readerCpu / static_cast<double>(frames) : 0.0,
        readerCpu > 0 ? writerCpu / readerCpu : 0.0);
    std::fflush(stdout);
}

}  // namespace dln7w::bench
