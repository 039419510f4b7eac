// Which decoder events get a line of their own, and that noise never floods the output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/FrameDecoder.h"
#include "panel/LineCoalescer.h"

namespace dln7w::panel {
namespace {

using Bytes = std::vector<uint8_t>;

const CommandFrame Valid = BuildFrame(0, CmdDisplayRed, 123);  // 6E 00 C2 1E B2

Bytes Repeat(const Bytes& part, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes ValidBytes(Valid.begin(), Valid.end());

// Decodes and folds like the program: "F" a valid frame, "B" a bad frame, "S:<bytes>/<bad>/
// <first bytes in hex>" a run of skipped bytes.
class Lines {
  public:
    // `reads` arrive one after the other at times 1, 2, ...
    std::string Feed(const std::vector<Bytes>& reads) {
        for (const auto& bytes : reads) {
            ++time_;
            std::vector<DecoderEvent> events;
            decoder_.Feed(bytes.data(), bytes.size(), events);
            for (const auto& e : events) coalescer_.Add(e, {}, time_, "", entries_);
            coalescer_.Settle(decoder_.Decided(), entries_);
        }
        return Take();
    }
    std::string Flush() {
        coalescer_.Flush(entries_);
        return Take();
    }
    std::string DropPending() {
        std::vector<DecoderEvent> events;
        decoder_.DropPending(events);
        for (const auto& e : events) coalescer_.Add(e, {}, time_, "", entries_);
        return Flush();
    }
    int64_t FirstRunTime() const { return firstRunTime_; }

  private:
    std::string Take() {
        std::string out;
        for (const auto& e : entries_) {
            if (e.Type == ReportEntry::Kind::Frame)
                out += "F;";
            if (e.Type == ReportEntry::Kind::BadFrame)
                out += "B;";
            if (e.Type == ReportEntry::Kind::Skipped) {
                if (firstRunTime_ < 0)
                    firstRunTime_ = e.Run.TimeUs;
                std::string hex =
                    FrameToHex(e.Run.Head.data(), static_cast<long>(e.Run.Head.size()));
                std::erase(hex, ' ');
                out += "S:" + std::to_string(e.Run.Bytes) + "/" + std::to_string(e.Run.BadFrames) +
                       "/" + hex + ";";
            }
        }
        entries_.clear();
        return out;
    }

    FrameDecoder decoder_;
    LineCoalescer coalescer_;
    std::vector<ReportEntry> entries_;
    int64_t time_ = 0;
    int64_t firstRunTime_ = -1;
};

TEST(LineCoalescer, ValidAndStandAloneBadFramesHaveLinesNoiseIsOneRun) {
    struct Case {
        const char* name;
        Bytes input;
        const char* lines;  // after a final Flush
    };
    const Bytes bad{0x6E, 0x01, 0x02, 0x03, 0x04};
    const Case cases[] = {
        {"valid frames", ValidBytes + ValidBytes, "F;F;"},
        {"a bad frame between valid ones", ValidBytes + bad + ValidBytes, "F;B;F;"},
        {"two bad frames side by side", bad + bad + ValidBytes, "B;B;F;"},
        {"bytes after a bad frame", bad + Bytes{0xAA} + ValidBytes, "B;S:1/0/AA;F;"},
        // A start byte just before a valid frame is a false start, not a frame of its own.
        {"false start", Bytes{0x6E} + ValidBytes, "S:1/1/6E;F;"},
        // Twenty start bytes: twenty overlapping bad frames (the last ones reach into the
        // valid frame), told as one run of the twenty bytes before it.
        {"start bytes", Repeat({0x6E}, 20) + ValidBytes,
         "S:20/20/6E6E6E6E6E6E6E6E6E6E6E6E6E6E6E6E;F;"},
        {"no start byte", Repeat({0xAA}, 40) + ValidBytes,
         "S:40/0/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA;F;"},
        // 48 bad frames at 0, 2, ... 94 reach to byte 98; the last four bytes may still
        // begin a frame and wait.
        {"alternating noise", Repeat({0x6E, 0x01}, 50),
         "S:99/48/6E016E016E016E016E016E016E016E01;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        std::string out = lines.Feed({c.input});
        out += lines.Flush();
        EXPECT_EQ(out, c.lines);
    }
}

TEST(LineCoalescer, RunsEndAtEachFlushAndCountNoByteTwice) {
    Lines lines;
    EXPECT_EQ(lines.Feed({Bytes(30, 0x00), Bytes(70, 0x00)}), "");
    EXPECT_EQ(lines.Flush(), "S:100/0/00000000000000000000000000000000;");
    EXPECT_EQ(lines.FirstRunTime(), 1);  // when its first byte was read
    EXPECT_EQ(lines.Feed({Bytes(50, 0x00)}), "");
    EXPECT_EQ(lines.Flush(), "S:50/0/00000000000000000000000000000000;");
    // An incomplete frame whose sender went away is skipped too.
    EXPECT_EQ(lines.Feed({Bytes{0x6E, 0x00, 0xC2}}), "");
    EXPECT_EQ(lines.DropPending(), "S:3/0/6E00C2;");
    EXPECT_EQ(lines.Feed({ValidBytes}), "F;");
}

TEST(LineCoalescer, ABadFrameIsToldAsSoonAsNoFrameCanBeginInsideIt) {
    Lines lines;
    EXPECT_EQ(lines.Feed({{0x6E, 0x01, 0x02, 0x03, 0x04}}), "B;");
    // A start byte at its end may begin a valid frame: the bad frame waits for it.
    EXPECT_EQ(lines.Feed({{0x6E, 0x01, 0x02, 0x03, 0x6E}}), "");
    EXPECT_EQ(lines.Feed({{0x00, 0xC2, 0x1E, 0xB2}}), "S:4/1/6E010203;F;");
}

// Noise in which the decoder finds overlapping bad frames; bad frames that stand alone each
// keep their line (the program test bounds the output they make).
TEST(LineCoalescer, NoiseMakesALineOrTwoPerFlushWhateverItsSize) {
    struct Case {
        const char* name;
        Bytes pattern;
    };
    const Case cases[] = {
        {"zeros", {0x00}},
        {"start bytes", {0x6E}},
        {"start byte and one", {0x6E, 0x01}},
        {"start bytes and zeros", {0x6E, 0x6E, 0x00, 0x6E, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        std::size_t count = 0;
        // 64 KiB in reads of 4 KiB, a flush (the once-a-second tick) every 16 KiB.
        for (int read = 0; read < 16; ++read) {
            std::string out = lines.Feed({Repeat(c.pattern, 4096 / c.pattern.size())});
            if (read % 4 == 3)
                out += lines.Flush();
            count += static_cast<std::size_t>(std::count(out.begin(), out.end(), ';'));
        }
        EXPECT_LE(count, 2u * 4u);
    }
}

}  // namespace
}  // namespace dln7w::panel
