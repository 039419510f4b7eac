#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "panel/FrameDecoder.h"

namespace dln7w::panel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FrameBytes(uint8_t address, uint8_t command, uint16_t value) {
    const CommandFrame f = BuildFrame(address, command, value);
    return Bytes(f.begin(), f.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A compact trace of events: "F:addr/cmd/value", "B:<hex>", "S:<count>". Consecutive
// skipped runs are merged: where a chunk ends inside garbage is no concern of the trace.
std::string Trace(const std::vector<DecoderEvent>& events) {
    std::string out;
    std::size_t skipped = 0;
    for (const auto& e : events) {
        if (e.Type == DecoderEvent::Kind::Skipped) {
            skipped += e.Skipped.size();
            continue;
        }
        if (skipped > 0)
            out += "S:" + std::to_string(std::exchange(skipped, 0)) + ";";
        if (e.Type == DecoderEvent::Kind::Frame) {
            out += "F:" + std::to_string(e.Frame.Address()) + "/" +
                   std::to_string(e.Frame.Command()) + "/" + std::to_string(e.Frame.Value());
        } else if (e.Type == DecoderEvent::Kind::BadFrame) {
            out += "B:" + FrameToHex(e.Frame.Bytes);
        }
        out += ";";
    }
    if (skipped > 0)
        out += "S:" + std::to_string(skipped) + ";";
    return out;
}

TEST(FrameDecoder, DecodesEveryCommandOfTheTable) {
    struct Case {
        uint8_t address;
        uint8_t command;
        uint16_t value;
    };
    std::vector<Case> cases = {{255, CmdDisplayOff, 0},   {5, CmdDisplayGreen, 188},
                               {0, CmdDisplayRed, 123},   {10, CmdDisplayGreen, 1023},
                               {255, CmdSetAddress, 7},   {3, CmdShowAddress, 0},
                               {4, CmdShowEights, 0},     {254, CmdShowDashes, 0},
                               {255, CmdShowFirmware, 0}, {1, 13, 5}};
    for (int s = 0; s < SegmentCount; ++s) {
        cases.push_back({9, static_cast<uint8_t>(CmdSegmentBase + s), 0});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " value " + std::to_string(c.value));
        FrameDecoder decoder;
        const auto events = decoder.Feed(FrameBytes(c.address, c.command, c.value));
        ASSERT_EQ(events.size(), 1u);
        const BusFrame& f = events[0].Frame;
        EXPECT_EQ(events[0].Type, DecoderEvent::Kind::Frame);
        EXPECT_TRUE(f.ChecksumOk);
        EXPECT_EQ(f.Address(), c.address);
        EXPECT_EQ(f.Command(), c.command);
        EXPECT_EQ(f.Value(), c.value);
        EXPECT_EQ(decoder.Frames(), 1u);
        EXPECT_EQ(decoder.Pending(), 0u);
    }
}

TEST(FrameDecoder, ReportsBadFramesAndResynchronises) {
    struct Case {
        const char* name;
        Bytes input;
        const char* trace;
        uint64_t frames;
        uint64_t bad;
        uint64_t skipped;
    };
    const Bytes good = FrameBytes(5, CmdDisplayGreen, 188);  // 6E 05 01 2F 5D
    const Case cases[] = {
        // The wrong checksum alone: its other bytes hold no start byte, so the whole
        // frame is the bad one and nothing more is skipped.
        {"bad checksum", Join({{0x6E, 0x05, 0x01, 0x2F, 0x00}, good}),
         "B:6E 05 01 2F 00 ;F:5/1/188;", 1, 1, 0},
        // A truncated frame followed by a good one: "6E 05 01 6E 05" fails, the search
        // resumes after its start byte, skips nothing new and finds the good frame.
        {"truncated frame", Join({{0x6E, 0x05, 0x01}, good}), "B:6E 05 01 6E 05 ;F:5/1/188;", 1, 1,
         0},
        // A wrong start byte is no frame: its five bytes are skipped.
        {"wrong start byte", Join({{0x6F, 0x05, 0x01, 0x2F, 0x5C}, good}), "S:5;F:5/1/188;", 1, 0,
         5},
        // Garbage between frames, the bytes after a bad frame's end are skipped as well.
        {"garbage between", Join({good, {0xAA, 0xBB}, good}), "F:5/1/188;S:2;F:5/1/188;", 2, 0, 2},
        {"bad then garbage", Join({{0x6E, 0x01, 0x02, 0x03, 0x04, 0xAA}, good}),
         "B:6E 01 02 03 04 ;S:1;F:5/1/188;", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder decoder;
        EXPECT_EQ(Trace(decoder.Feed(c.input)), c.trace);
        EXPECT_EQ(decoder.BadFrames(), c.bad);
        EXPECT_EQ(decoder.SkippedBytes(), c.skipped);
        EXPECT_EQ(decoder.Frames(), c.frames);
        EXPECT_EQ(decoder.TotalBytes(), c.input.size());
    }
}

TEST(FrameDecoder, KeepsAPartialFramePending) {
    FrameDecoder decoder;
    const Bytes good = FrameBytes(0, CmdDisplayRed, 123);
    EXPECT_TRUE(decoder.Feed(Bytes(good.begin(), good.begin() + 3)).empty());
    EXPECT_EQ(decoder.Pending(), 3u);
    EXPECT_EQ(Trace(decoder.Feed(Bytes(good.begin() + 3, good.end()))), "F:0/2/123;");
    EXPECT_EQ(decoder.Pending(), 0u);
}

TEST(FrameDecoder, AnyChunkingGivesTheSameEvents) {
    // Frames, bad frames and garbage, fed whole, byte by byte and in random chunks.
    std::mt19937 random(7);
    Bytes stream;
    for (int i = 0; i < 300; ++i) {
        Bytes f = FrameBytes(static_cast<uint8_t>(random() % 256), CmdDisplayGreen,
                             static_cast<uint16_t>(random() % 1024));
        if (random() % 10 == 0)
            f[4] ^= 0x11;
        if (random() % 10 == 0)
            f.insert(f.end(), {0x00, 0xFF});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    FrameDecoder whole;
    const std::string expected = Trace(whole.Feed(stream));
    for (int chunking = 0; chunking < 3; ++chunking) {
        SCOPED_TRACE(chunking);
        FrameDecoder decoder;
        std::vector<DecoderEvent> events;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n =
                chunking == 0 ? 1 : std::min<std::size_t>(stream.size() - at, 1 + random() % 13);
            decoder.Feed(stream.data() + at, n, events);
            at += n;
        }
        EXPECT_EQ(Trace(events), expected);
        EXPECT_EQ(decoder.Frames(), whole.Frames());
        EXPECT_EQ(decoder.BadFrames(), whole.BadFrames());
        EXPECT_EQ(decoder.SkippedBytes(), whole.SkippedBytes());
    }
    EXPECT_GT(whole.BadFrames(), 0u);
    EXPECT_GT(whole.Frames(), 200u);
}

}  // namespace
}  // namespace dln7w::panel
