#pragma once
// The console's output as the far end of the line sees it: a byte stream cut into command
// frames, read from a pseudo-terminal's master on a thread of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace dln7w::test {

struct WireFrame {
    int64_t tUs = 0;  // steady clock when the read that completed the frame returned
    uint8_t address = 0;
    uint8_t command = 0;
    uint16_t value = 0;
    bool checksumOk = false;
};

// Cuts a stream into frames. A frame begins at a start byte; anything in front of one is a
// stray byte, so a lost byte shows up as strays and a bad checksum rather than shifting
// every later frame.
// Thread safety: none; one thread feeds and reads.
class WireDecoder {
  public:
    void Feed(const uint8_t* bytes, std::size_t count, int64_t tUs);
    const std::vector<WireFrame>& Frames() const { return frames_; }
    uint64_t StrayBytes() const { return stray_; }
    std::size_t Pending() const { return pending_.size(); }  // an incomplete frame at the end
    uint64_t Bytes() const { return bytes_; }

  private:
    std::vector<WireFrame> frames_;
    std::vector<uint8_t> pending_;
    uint64_t stray_ = 0;
    uint64_t bytes_ = 0;
};

int64_t SteadyMicros();

// Drains a pty master into a WireDecoder until stopped, so the console's writer never waits
// for room on the line.
// Thread safety: Snapshot and FrameCount may be called from any thread while it runs; the
// decoder itself is handed out only after Stop.
class PtyDrain {
  public:
    // `bytesPerSecond` 0 reads as fast as bytes come; otherwise no faster than that, as the far
    // end of a real line at that speed would take them.
    explicit PtyDrain(int masterFd, std::size_t bytesPerSecond = 0);
    ~PtyDrain();  // stops
    PtyDrain(const PtyDrain&) = delete;
    PtyDrain& operator=(const PtyDrain&) = delete;

    // Joins the reader, then takes in whatever the master already holds. Idempotent.
    void Stop();
    std::size_t FrameCount() const;
    std::size_t BytesRead() const;
    std::vector<WireFrame> Snapshot() const;
    const WireDecoder& Decoder() const { return decoder_; }  // after Stop only

  private:
    void Run();
    // Reads what is there without waiting; false when nothing was.
    bool ReadAvailable(std::size_t most = 4096);

    const int master_;
    const std::size_t bytesPerSecond_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    WireDecoder decoder_;  // guarded by lock_ while the reader runs
    std::thread reader_;
};

}  // namespace dln7w::test
