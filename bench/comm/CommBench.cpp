// Driver figures over a pseudo-terminal: echo latency, sustained sending, idle CPU.
// Usage: bench_comm [seconds-for-sustained-and-idle (default 10)]

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"
#include "support/Pty.h"

using namespace dln7w;
using namespace std::chrono;

namespace {

// Returns user plus system time of the whole process, so the driver's threads and the Peer thread
// count as well as the caller. Take it twice and subtract to get a phase's cost.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The far side: echoes (or just swallows) whatever the driver writes, until told to stop.
class Peer {
  public:
    Peer(int master, bool echo) : master_(master), echo_(echo), thread_([this] { Run(); }) {}
    // Joins before the members go away, because Run uses them until its last pass. main declares
    // each Peer after its pty, so the thread has ended before the pty is destroyed.
    ~Peer() {
        stop_ = true;
        thread_.join();
    }
    std::size_t Received() const { return received_.load(); }

  private:
    void Run() {
        uint8_t buf[65536];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms limit lets the loop look at stop_ again on a silent line; without it the
            // join could wait for ever.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            received_ += static_cast<std::size_t>(n);
            if (echo_) {
                ssize_t off = 0;
                // A write may take only part of the block, so the rest is sent from off onwards
                // before anything more is read.
                while (off < n) {
                    const ssize_t w = write(master_, buf + off, static_cast<std::size_t>(n - off));
                    if (w > 0)
                        off += w;
                }
            }
        }
    }
    int master_;
    bool echo_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> received_{0};
    // Declared last, so stop_ and received_ are initialised before the thread starts to use them.
    std::thread thread_;
};

// Sorts its own copy and rounds the rank down: for 2000 samples, p = 0.99 gives 0.99 * 1999 =
// 1979.01, so index 1979. There must be at least one sample, as size() - 1 wraps round on an empty
// vector.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

// Each block builds its own pty, queue and link, so no phase inherits the traffic of the one
// before.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const uint8_t frame[5] = {0x6E, 0xFF, 0x01, 0x2F, 0x63};

    {
        test::PtyPair pty;
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        comm.SetDevicePath(pty.SlavePath());
        comm.SetBaudRate(19200);
        std::size_t got = 0;
        comm.OnReceiveData = [&got](const uint8_t*, uint16_t n) { got += n; };
        comm.Open();
        Peer peer(pty.Master(), true);
        std::vector<double> ms;
        for (int i = 0; i < 2000; ++i) {
            // The goal is relative to the bytes so far, and one frame is out at a time, so each
            // sample is a single round trip. An echo that never comes still adds a sample of about
            // 2000 ms.
            const std::size_t want = got + 5;
            const auto t0 = steady_clock::now();
            comm.Send(frame, 5);
            queue.DrainUntil([&] { return got >= want; }, std::chrono::seconds(2));
            ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
        }
        comm.Close();
        std::printf(
            "echo Send -> data on the owner thread, 2000 frames: median %.3f ms, p99 %.3f ms, "
            "max %.3f ms\n",
            Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
    }
    {
        test::PtyPair pty;
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        comm.SetDevicePath(pty.SlavePath());
        comm.Open();
        Peer peer(pty.Master(), false);
        std::size_t sent = 0;
        const auto t0 = steady_clock::now();
        const double cpu0 = CpuSeconds();
        // The limit is checked between batches: with 10,000 frames unread the difference is
        // exactly 50000, so another 100 still go out.
        while (steady_clock::now() - t0 < std::chrono::seconds(seconds)) {
            // Keep at most ~10,000 frames in flight so the queue measures throughput, not memory.
            if (sent * 5 - peer.Received() > 50000) {
                std::this_thread::yield();
                continue;
            }
            // Counts accepted frames only, since sent * 5 is the byte total the peer is expected
            // to reach.
            for (int i = 0; i < 100; ++i) sent += comm.Send(frame, 5) ? 1 : 0;
        }
        // Wall and CPU time are taken before the wait below, so they cover the sending phase
        // alone.
        const double wall = duration<double>(steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        // The deadline runs from t0, which leaves about 5 s for the tail and ends the wait if some
        // bytes never arrive.
        while (peer.Received() < sent * 5 &&
               steady_clock::now() - t0 < std::chrono::seconds(seconds + 5)) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        comm.Close();
        // 384 is 19200 / 10 bits per byte on the line / 5 bytes per frame.
        std::printf(
            "sustained Send for %.1f s: %.0f frames/s accepted, %.0f frames/s reached the peer "
            "(a 19200 bit/s line carries 384), CPU %.0f%% of a core\n",
            wall, static_cast<double>(sent) / wall, static_cast<double>(peer.Received()) / 5 / wall,
            100 * cpu / wall);
    }
    {
        test::PtyPair pty;
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        comm.SetDevicePath(pty.SlavePath());
        comm.Open();
        const double cpu0 = CpuSeconds();
        const auto t0 = steady_clock::now();
        // The condition never holds, so this waits out the full time with no peer and no traffic.
        queue.DrainUntil([] { return false; }, std::chrono::seconds(seconds));
        const double wall = duration<double>(steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        comm.Close();
        std::printf("idle open driver for %.1f s: CPU %.4f s = %.3f%% of a core\n", wall, cpu,
                    100 * cpu / wall);
    }
    return 0;
}
