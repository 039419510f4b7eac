// The virtual panel's decoder on arbitrary line bytes: the same events whatever the chunking,
// every reported frame starts with the start byte, and every byte is accounted for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "panel/FrameDecoder.h"

using dln7w::panel::DecoderEvent;
using dln7w::panel::FrameDecoder;

namespace {

// Skipped bytes are reported per chunk fed, so runs of them are joined before comparing.
std::vector<DecoderEvent> JoinSkipped(const std::vector<DecoderEvent>& events) {
    std::vector<DecoderEvent> out;
    for (const auto& e : events) {
        if (e.Type == DecoderEvent::Kind::Skipped && !out.empty() &&
            out.back().Type == DecoderEvent::Kind::Skipped) {
            out.back().Skipped.insert(out.back().Skipped.end(), e.Skipped.begin(), e.Skipped.end());
        } else {
            out.push_back(e);
        }
    }
    return out;
}

bool SameEvents(const std::vector<DecoderEvent>& x, const std::vector<DecoderEvent>& y) {
    const auto a = JoinSkipped(x), b = JoinSkipped(y);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Type != b[i].Type || a[i].Frame.Bytes != b[i].Frame.Bytes ||
            a[i].Skipped != b[i].Skipped) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size for the second pass.
    const std::size_t chunk = 1 + data[0] % 7;
    const std::vector<uint8_t> bytes(data + 1, data + size);

    FrameDecoder whole;
    std::vector<DecoderEvent> once;
    whole.Feed(bytes.data(), bytes.size(), once);

    FrameDecoder pieces;
    std::vector<DecoderEvent> split;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        pieces.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at), split);
    }
    if (!SameEvents(once, split))
        std::abort();
    for (const auto& e : once) {
        if (e.Type != DecoderEvent::Kind::Skipped && e.Frame.Bytes[0] != dln7w::FrameStartByte)
            std::abort();
        if (e.Type == DecoderEvent::Kind::Frame && !e.Frame.ChecksumOk)
            std::abort();
    }
    if (whole.TotalBytes() != bytes.size() || whole.Pending() > 4)
        std::abort();
    return 0;
}
