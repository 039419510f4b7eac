#include "e2e/WireFrames.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "protocol/CommandFrame.h"

namespace dln7w::test {

void WireDecoder::Feed(const uint8_t* bytes, std::size_t count, int64_t tUs) {
    bytes_ += count;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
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

PtyDrain::PtyDrain(int masterFd)
    : master_(masterFd),
      reader_([this] {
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
    while (!stop_.load()) {
        pollfd p{master_, POLLIN, 0};
        // The time-out only bounds how long a stop waits.
        if (poll(&p, 1, 10) > 0 && !ReadAvailable())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a hang-up: no spin
    }
}

bool PtyDrain::ReadAvailable() {
    uint8_t chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);  // the master is non-blocking
    if (n <= 0)
        return false;
    const int64_t now = SteadyMicros();
    std::lock_guard lock(lock_);
    decoder_.Feed(chunk, static_cast<std::size_t>(n), now);
    return true;
}

}  // namespace dln7w::test
