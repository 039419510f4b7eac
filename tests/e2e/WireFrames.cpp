/*
 * Turns raw bytes from a pseudo-terminal into timed command frames. The reader thread loops in
 * Run, where ReadAvailable takes a chunk and feeds it to the decoder under the lock; FrameCount,
 * BytesRead and Snapshot take the same lock, so a test can look while bytes arrive. Stop ends the
 * loop and then empties the master on the caller's thread.
 */
#include "e2e/WireFrames.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <chrono>

#include "protocol/CommandFrame.h"

namespace dln7w::test {

void WireDecoder::Feed(const uint8_t* bytes, std::size_t count, int64_t tUs) {
    bytes_ += count;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // Only an empty buffer looks for a start byte; the same value later in a frame is data.
        if (pending_.empty() && b != FrameStartByte) {
            ++stray_;
            continue;
        }
        pending_.push_back(b);
        if (pending_.size() < FrameSize)
            continue;
        WireFrame f;
        f.tUs = tUs;
        f.address = pending_[1];
        // Low byte first, command in the lower six bits: bytes 0x83 0x02 give 0x0283, so command 3
        // and value 10.
        const auto word = static_cast<uint16_t>(pending_[2] | pending_[3] << 8);
        f.command = static_cast<uint8_t>(word & 0x3F);
        f.value = static_cast<uint16_t>(word >> 6);
        f.checksumOk =
            FrameChecksum(pending_[0], pending_[1], pending_[2], pending_[3]) == pending_[4];
        frames_.push_back(f);
        pending_.clear();
    }
}

int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// reader_ is the last member, so the others are built before the thread uses them. The descriptor
// must stay open until Stop returns.
PtyDrain::PtyDrain(int masterFd, std::size_t bytesPerSecond)
    : master_(masterFd), bytesPerSecond_(bytesPerSecond), reader_([this] {
          pthread_setname_np(pthread_self(), "test-peer");  // told apart in CPU figures
          Run();
      }) {}

PtyDrain::~PtyDrain() {
    Stop();
}

void PtyDrain::Stop() {
    if (!reader_.joinable())
        return;
    stop_.store(true);
    reader_.join();
    while (ReadAvailable()) {
    }
}

std::size_t PtyDrain::FrameCount() const {
    std::lock_guard lock(lock_);
    return decoder_.Frames().size();
}

std::vector<WireFrame> PtyDrain::Snapshot() const {
    std::lock_guard lock(lock_);
    return decoder_.Frames();
}

void PtyDrain::Run() {
    constexpr int TickMs = 10;
    const int64_t start = SteadyMicros();
    uint64_t taken = 0;
    while (!stop_.load()) {
        std::size_t most = 4096;
        if (bytesPerSecond_ > 0) {
            // What a line at that speed has carried since the start, less what was taken.
            const auto due =
                static_cast<uint64_t>(SteadyMicros() - start) * bytesPerSecond_ / 1000000;
            // At 11520 bytes a second, 100 ms make 1152 due; with 1000 taken, 152 may be read. The
            // inner min keeps the unsigned difference from wrapping.
            most = static_cast<std::size_t>(std::min<uint64_t>(due - std::min(due, taken), 4096));
            if (most == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(TickMs));
                continue;
            }
        }
        pollfd p{master_, POLLIN, 0};
        // The time-out only bounds how long a stop waits.
        if (poll(&p, 1, TickMs) <= 0)
            continue;
        const std::size_t before = BytesRead();
        if (!ReadAvailable(most))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a hang-up: no spin
        taken += BytesRead() - before;
    }
}

std::size_t PtyDrain::BytesRead() const {
    std::lock_guard lock(lock_);
    return decoder_.Bytes();
}

bool PtyDrain::ReadAvailable(std::size_t most) {
    uint8_t chunk[4096];
    const ssize_t n = read(master_, chunk, std::min(most, sizeof chunk));  // non-blocking
    if (n <= 0)
        return false;
    // Taken before the lock, so a wait for it does not shift the frame times.
    const int64_t now = SteadyMicros();
    std::lock_guard lock(lock_);
    decoder_.Feed(chunk, static_cast<std::size_t>(n), now);
    return true;
}

}  // namespace dln7w::test
