/*
 * Cuts a byte stream into checked five-byte frames, keeping an unfinished frame in buffer_ between
 * calls. Feed walks the buffer and emits a good frame, a bad frame or a stretch of skipped bytes,
 * then discards what it has decided. Positions inside the buffer become stream positions by adding
 * offset_, which must therefore grow by exactly the number of bytes erased.
 */
#include "panel/FrameDecoder.h"

#include <algorithm>

namespace dln7w::panel {

std::vector<DecoderEvent> FrameDecoder::Feed(const std::vector<uint8_t>& bytes) {
    std::vector<DecoderEvent> events;
    Feed(bytes.data(), bytes.size(), events);
    return events;
}

void FrameDecoder::Feed(const uint8_t* bytes, std::size_t count,
                        std::vector<DecoderEvent>& events) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        if (buffer_[pos] != FrameStartByte) {
            const auto next = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(pos),
                                        buffer_.end(), FrameStartByte);
            const auto to = static_cast<std::size_t>(next - buffer_.begin());
            SkipTo(pos, to, events);
            pos = to;
            continue;
        }
        if (buffer_.size() - pos < FrameSize)
            break;
        DecoderEvent event;
        event.Offset = offset_ + pos;
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(pos), FrameSize,
                    event.Frame.Bytes.begin());
        const auto& b = event.Frame.Bytes;
        event.Frame.ChecksumOk = ((b[0] + b[1] + b[2] + b[3] + b[4]) & 0xFF) == 0;
        if (event.Frame.ChecksumOk) {
            ++frames_;
            pos += FrameSize;
        } else {
            // Resynchronise on the next start byte after this one, even inside the frame.
            event.Type = DecoderEvent::Kind::BadFrame;
            ++badFrames_;
            // With a bad frame at stream position 10 this is 15, and the search resumes at 11. If
            // the next start byte is at 20, SkipTo gets 11..20, leaves out the 4 covered bytes and
            // reports the 5 bytes from 15 on.
            coveredEnd_ = offset_ + pos + FrameSize;
            pos += 1;
        }
        events.push_back(std::move(event));
    }
    // What stays is empty or begins with a start byte and is shorter than FrameSize.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    offset_ += pos;
}

void FrameDecoder::DropPending(std::vector<DecoderEvent>& events) {
    SkipTo(0, buffer_.size(), events);
    offset_ += buffer_.size();
    buffer_.clear();
}

void FrameDecoder::SkipTo(std::size_t from, std::size_t to, std::vector<DecoderEvent>& events) {
    // Bytes still inside the last bad frame were shown with it already.
    const uint64_t covered = coveredEnd_ > offset_ + from ? coveredEnd_ - (offset_ + from) : 0;
    from += static_cast<std::size_t>(std::min<uint64_t>(covered, to - from));
    if (from == to)
        return;
    DecoderEvent event;
    event.Type = DecoderEvent::Kind::Skipped;
    event.Offset = offset_ + from;
    event.Skipped.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(from),
                         buffer_.begin() + static_cast<std::ptrdiff_t>(to));
    skippedBytes_ += to - from;
    events.push_back(std::move(event));
}

}  // namespace dln7w::panel
