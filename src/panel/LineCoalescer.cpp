/*
 * Turns decoder events into report lines while holding back what a later event may still change. A
 * lone bad frame waits in held_, and noise gathers in run_ as the stream range runStart_ to
 * runEnd_. A valid frame settles both: the held frame is folded or shown, the run is cut and told,
 * and then the frame's own entry follows. shownEnd_ keeps a new run from counting bytes that an
 * earlier line covered.
 */
#include "panel/LineCoalescer.h"

#include <algorithm>
#include <limits>

namespace dln7w::panel {

void LineCoalescer::Add(const DecoderEvent& event, const std::vector<int>& acted, int64_t timeUs,
                        const std::string& clock, std::vector<ReportEntry>& out) {
    switch (event.Type) {
        case DecoderEvent::Kind::Frame: {
            // A bad frame held at 10 spans 10..14, so a valid frame at 12 folds it. EndRun then
            // cuts the run at 12, leaving 2 skipped bytes and one bad frame before the valid
            // frame's line.
            if (held_ && event.Offset < held_->Offset + FrameSize) {
                FoldHeld();
            } else if (held_) {
                ShowHeld(out);
            }
            EndRun(event.Offset, out);
            ReportEntry entry;
            entry.Frame = event.Frame;
            entry.Acted = acted;
            entry.TimeUs = timeUs;
            entry.Clock = clock;
            out.push_back(std::move(entry));
            shownEnd_ = std::max(shownEnd_, event.Offset + FrameSize);
            break;
        }
        case DecoderEvent::Kind::BadFrame:
            AddBad(event, timeUs, clock, out);
            break;
        case DecoderEvent::Kind::Skipped:
            if (held_)
                ShowHeld(out);
            Fold(event.Offset, event.Skipped.data(), event.Skipped.size(), false, timeUs, clock);
            break;
    }
}

void LineCoalescer::AddBad(const DecoderEvent& event, int64_t timeUs, const std::string& clock,
                           std::vector<ReportEntry>& out) {
    const auto fold = [&] {
        Fold(event.Offset, event.Frame.Bytes.data(), FrameSize, true, timeUs, clock);
    };
    // Overlapping bad frames are the decoder hunting for a start byte in noise.
    if (held_ && event.Offset < held_->Offset + FrameSize) {
        FoldHeld();
        fold();
        return;
    }
    if (held_)
        ShowHeld(out);
    // This bad frame begins inside the run's range, so it is part of the same noise and need not
    // be held.
    if (run_ && event.Offset < runEnd_) {
        fold();
        return;
    }
    EndRun(event.Offset, out);
    held_ = Held{event.Frame, event.Offset, timeUs, clock};
}

void LineCoalescer::Settle(uint64_t decided, std::vector<ReportEntry>& out) {
    // A frame held at 10 can be told once decided reaches 15; at 13 a valid frame could still
    // begin inside it.
    if (held_ && held_->Offset + FrameSize <= decided)
        ShowHeld(out);
}

void LineCoalescer::Flush(std::vector<ReportEntry>& out) {
    if (held_)
        ShowHeld(out);
    EndRun(std::numeric_limits<uint64_t>::max(), out);
}

void LineCoalescer::Fold(uint64_t offset, const uint8_t* bytes, std::size_t count, bool bad,
                         int64_t timeUs, const std::string& clock) {
    if (!run_) {
        run_ = SkipRun{timeUs, clock, 0, 0, {}};
        // Bytes a line told already are not told again.
        runStart_ = std::max(offset, shownEnd_);
        runEnd_ = runStart_;
    }
    if (bad)
        ++run_->BadFrames;
    const uint64_t end = offset + count;
    // Only bytes past the run's end are new: with runEnd_ at 15 and a bad frame at 13, copying
    // starts at bytes[2].
    for (uint64_t at = std::max(offset, runEnd_); at < end && run_->Head.size() < SkipRunHeadBytes;
         ++at) {
        run_->Head.push_back(bytes[at - offset]);
    }
    runEnd_ = std::max(runEnd_, end);
}

void LineCoalescer::FoldHeld() {
    const Held held = std::move(*held_);
    held_.reset();
    Fold(held.Offset, held.Frame.Bytes.data(), FrameSize, true, held.TimeUs, held.Clock);
}

void LineCoalescer::ShowHeld(std::vector<ReportEntry>& out) {
    ReportEntry entry;
    entry.Type = ReportEntry::Kind::BadFrame;
    entry.Frame = held_->Frame;
    entry.TimeUs = held_->TimeUs;
    entry.Clock = std::move(held_->Clock);
    out.push_back(std::move(entry));
    shownEnd_ = std::max(shownEnd_, held_->Offset + FrameSize);
    held_.reset();
}

void LineCoalescer::EndRun(uint64_t cutAt, std::vector<ReportEntry>& out) {
    if (!run_)
        return;
    const uint64_t end = std::min(runEnd_, cutAt);
    run_->Bytes = end > runStart_ ? end - runStart_ : 0;
    if (run_->Head.size() > run_->Bytes)
        run_->Head.resize(static_cast<std::size_t>(run_->Bytes));
    // A run whose bytes were all told before is still reported if it holds bad frames, so their
    // count is not lost.
    if (run_->Bytes > 0 || run_->BadFrames > 0) {
        ReportEntry entry;
        entry.Type = ReportEntry::Kind::Skipped;
        entry.Run = std::move(*run_);
        out.push_back(std::move(entry));
    }
    shownEnd_ = std::max(shownEnd_, end);
    run_.reset();
}

}  // namespace dln7w::panel
