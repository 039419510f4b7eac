#include "PtyPeer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace dln7w::test {

PtyPeer::PtyPeer(PtyPair& pty, std::vector<uint8_t> answer, std::size_t chunk, int pauseMs)
    : pty_(pty), answer_(std::move(answer)), chunk_(chunk), pauseMs_(pauseMs) {
    thread_ = std::thread([this] { Run(); });
}

PtyPeer::~PtyPeer() {
    Stop();
}

void PtyPeer::Unplug() {
    unplug_.store(true);
    Stop();
}

void PtyPeer::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

void PtyPeer::Run() {
    const int fd = pty_.Master();
    auto nextChunk = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        const bool feeding = sent_.load() < answer_.size();
        const bool due = feeding && std::chrono::steady_clock::now() >= nextChunk;
        pollfd p{fd, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0};
        // A short wait: the stop and unplug requests are looked at between two waits.
        const int r = poll(&p, 1, 2);
        if (r > 0 && (p.revents & POLLIN))
            Drain(fd);
        if (r > 0 && (p.revents & POLLOUT)) {
            Feed(fd);
            if (pauseMs_ > 0)
                nextChunk = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs_);
        }
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            break;
        if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN))
            usleep(1000);  // nobody at the far end right now; do not spin
    }
    // Unplugged while the console may still be sending: the loss happens under traffic.
    if (unplug_.load())
        pty_.CloseMaster();
}

void PtyPeer::Drain(int fd) {
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        received_.fetch_add(static_cast<std::size_t>(n));
    }
}

void PtyPeer::Feed(int fd) {
    const std::size_t at = sent_.load();
    const std::size_t count = std::min(chunk_, answer_.size() - at);
    const ssize_t n = write(fd, answer_.data() + at, count);
    if (n > 0)
        sent_.fetch_add(static_cast<std::size_t>(n));
}

namespace {

// Qt's own pool threads (the global pool and the one QtGui converts images on) come and go
// with painting and end after 30 idle seconds: they are not the program's, and not counted.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name != "Thread (pooled)")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

ProcessFigures SampleProcess() {
    ProcessFigures f;
    f.Fds = OpenFdCount();
    // A joined thread can stay listed for a moment: the join returns when the thread clears
    // its id, a little before the kernel removes its task entry.
    std::vector<std::string> names = ThreadNames();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::string> again = ThreadNames();
        if (again.size() < names.size())
            names = std::move(again);
    }
    f.Threads = static_cast<int>(names.size());
    for (const auto& name : names) {
        if (!f.ThreadNames.empty())
            f.ThreadNames += ", ";
        f.ThreadNames += name;
    }
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    f.RssKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
    return f;
}

}  // namespace dln7w::test
