#pragma once
// Which decoder events get a line of their own, and which are told together in one line.
//
// A valid frame always has its line. A bad frame has one when it stands alone: it overlaps
// no other bad frame and no valid frame starts inside it. Everything else (skipped bytes,
// bad frames that overlap while the decoder hunts for the next start byte, a false start
// just before a valid frame) is folded into a run of skipped bytes told in one line. A run
// ends at the next line of its own or at Flush (once a second, when the port opens or
// closes, at exit), so noise costs a line or two a second however many bytes it has, and
// the output stays within a small multiple of the input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panel/FrameDecoder.h"

namespace dln7w::panel {

inline constexpr std::size_t SkipRunHeadBytes = 16;

// Bytes that belong to no line of their own.
struct SkipRun {
    int64_t TimeUs = 0;         // when its first byte was read
    std::string Clock;          // the same, as wall-clock text for people
    uint64_t Bytes = 0;         // stream bytes it stands for
    uint64_t BadFrames = 0;     // bad frames folded into it
    std::vector<uint8_t> Head;  // its first bytes, at most SkipRunHeadBytes
};

// One line to print.
struct ReportEntry {
    enum class Kind { Frame, BadFrame, Skipped };
    Kind Type = Kind::Frame;
    BusFrame Frame;          // Frame and BadFrame
    std::vector<int> Acted;  // Frame: the simulated panels that acted on it
    int64_t TimeUs = 0;      // Frame and BadFrame
    std::string Clock;       // Frame and BadFrame
    SkipRun Run;             // Skipped
};

// Thread safety: none; owned by the panel's single loop.
class LineCoalescer {
  public:
    // Takes the next decoder event, read at `timeUs` (`clock` as text); appends the lines
    // it completes to `out`. `acted` is for valid frames.
    void Add(const DecoderEvent& event, const std::vector<int>& acted, int64_t timeUs,
             const std::string& clock, std::vector<ReportEntry>& out);
    // No frame can begin before `decided` any more (FrameDecoder::Decided): a held bad frame
    // that nothing can fold now is told at once rather than at the next flush.
    void Settle(uint64_t decided, std::vector<ReportEntry>& out);
    // Ends the run in progress and lets go of a held bad frame.
    void Flush(std::vector<ReportEntry>& out);

  private:
    // A bad frame waits for the next event: a valid frame inside it makes it a false start.
    struct Held {
        BusFrame Frame;
        uint64_t Offset = 0;
        int64_t TimeUs = 0;
        std::string Clock;
    };

    void AddBad(const DecoderEvent& event, int64_t timeUs, const std::string& clock,
                std::vector<ReportEntry>& out);
    void Fold(uint64_t offset, const uint8_t* bytes, std::size_t count, bool bad, int64_t timeUs,
              const std::string& clock);
    void FoldHeld();
    void ShowHeld(std::vector<ReportEntry>& out);
    // Tells the run, cut where a frame of its own begins.
    void EndRun(uint64_t cutAt, std::vector<ReportEntry>& out);

    std::optional<Held> held_;
    std::optional<SkipRun> run_;
    uint64_t runStart_ = 0;
    uint64_t runEnd_ = 0;
    uint64_t shownEnd_ = 0;  // stream position past everything told so far
};

}  // namespace dln7w::panel
