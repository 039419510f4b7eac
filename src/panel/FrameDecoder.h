#pragma once
// Reframes the bus byte stream into five-byte command frames, as a panel's receiver would.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/CommandFrame.h"

namespace dln7w::panel {

// One candidate frame: five bytes that began with the start byte.
struct BusFrame {
    CommandFrame Bytes{};
    bool ChecksumOk = false;

    uint8_t Address() const { return Bytes[1]; }
    uint16_t Word() const { return static_cast<uint16_t>(Bytes[2] | (Bytes[3] << 8)); }
    // The low 6 bits of the command word.
    uint8_t Command() const { return static_cast<uint8_t>(Word() & 0x3F); }
    // The upper 10 bits of the command word.
    uint16_t Value() const { return static_cast<uint16_t>(Word() >> 6); }
};

struct DecoderEvent {
    enum class Kind { Frame, BadFrame, Skipped };
    Kind Type = Kind::Frame;
    BusFrame Frame;                // Frame and BadFrame
    std::vector<uint8_t> Skipped;  // Skipped: bytes dropped while looking for a start byte
    uint64_t Offset = 0;           // stream position of the event's first byte
};

// Feed it bytes in whatever chunks the line delivers. A frame with a wrong checksum is
// reported as bad and the search for the next start byte resumes right after its start
// byte, so a real frame hidden inside it is still found. Bytes outside any candidate frame
// are reported as skipped; the tail of a bad frame is not reported twice. An incomplete
// frame at the end stays pending until more bytes come.
//
// Thread safety: none; one reader owns it.
class FrameDecoder {
  public:
    // Appends the events the new bytes complete to `events`.
    void Feed(const uint8_t* bytes, std::size_t count, std::vector<DecoderEvent>& events);
    std::vector<DecoderEvent> Feed(const std::vector<uint8_t>& bytes);
    // Gives up an incomplete frame (its sender went away): its bytes are reported as
    // skipped, except those a bad frame showed already.
    void DropPending(std::vector<DecoderEvent>& events);

    uint64_t Frames() const { return frames_; }
    uint64_t BadFrames() const { return badFrames_; }
    uint64_t SkippedBytes() const { return skippedBytes_; }
    uint64_t TotalBytes() const { return offset_ + buffer_.size(); }
    // Bytes of an incomplete frame waiting for the rest.
    std::size_t Pending() const { return buffer_.size(); }
    // Stream position before which no frame may begin any more.
    uint64_t Decided() const { return offset_; }

  private:
    void SkipTo(std::size_t from, std::size_t to, std::vector<DecoderEvent>& events);

    std::vector<uint8_t> buffer_;
    uint64_t offset_ = 0;      // stream position of buffer_[0]
    uint64_t coveredEnd_ = 0;  // stream position just past the last bad frame
    uint64_t frames_ = 0;
    uint64_t badFrames_ = 0;
    uint64_t skippedBytes_ = 0;
};

}  // namespace dln7w::panel
