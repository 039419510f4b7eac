#pragma once
// The far side of a pseudo-terminal played by a thread of its own: it keeps the master drained
// of what the console sends and feeds it the bytes the test wants the console to receive, so
// the owner thread stays free to run the window's event loop.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/Pty.h"

namespace dln7w::test {

// Thread safety: the constructor, Unplug and the destructor belong to the test thread, which
// leaves the pty alone while the peer runs; the counters may be read from any thread.
class PtyPeer {
  public:
    // Starts draining; `answer` is written to the master as fast as the console takes it, or
    // `chunk` bytes per `pauseMs` when a pause is given.
    explicit PtyPeer(PtyPair& pty, std::vector<uint8_t> answer = {}, std::size_t chunk = 65536,
                     int pauseMs = 0);
    ~PtyPeer();  // stops without closing the master
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Closes the master from the peer thread, between two drains ("unplug"), and waits for it.
    void Unplug();
    // Stops the peer; the master stays open.
    void Stop();

    std::size_t Received() const { return received_.load(); }  // bytes the console sent
    std::size_t Sent() const { return sent_.load(); }          // bytes of the answer written

  private:
    void Run();
    void Drain(int fd);
    void Feed(int fd);

    PtyPair& pty_;
    std::vector<uint8_t> answer_;
    std::size_t chunk_;
    int pauseMs_;
    std::atomic<std::size_t> received_{0};
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> unplug_{false};
    std::thread thread_;
};

// Figures of this process from /proc/self.
struct ProcessFigures {
    int Fds = 0;
    int Threads = 0;
    std::string ThreadNames;  // sorted, so that a count that differs says which thread
    long RssKiB = 0;
};
ProcessFigures SampleProcess();

// ASan and TSan change memory figures and speed beyond what the leak checks can allow for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SanitizedBuild = true;
#else
inline constexpr bool SanitizedBuild = false;
#endif
#else
inline constexpr bool SanitizedBuild = false;
#endif

}  // namespace dln7w::test
