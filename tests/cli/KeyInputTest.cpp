// Keys told apart from a terminal's bytes, and lines typed key by key.

#include <gtest/gtest.h>

#include "cli/KeyInput.h"

namespace dln7w::cli {
namespace {

constexpr Key Enter{KeyKind::Enter, 0};
constexpr Key Escape{KeyKind::Escape, 0};
constexpr Key Backspace{KeyKind::Backspace, 0};
constexpr Key Char(char32_t c) {
    return {KeyKind::Character, c};
}

TEST(KeyDecoder, BytesBecomeKeys) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<Key> Keys;
    };
    // Sequences are swallowed whole: of the cursor-key case three go (ESC [ A, ESC [ 1;5C, ESC O
    // P) and the n after them is left. In the last case D1 opens a two-byte character, but R
    // cannot continue it, so D1 is dropped and R still counts.
    const Case cases[] = {
        {"CR, LF and CR LF are one Enter each", "\r\n\r\n\r", {Enter, Enter, Enter}},
        {"LF LF is two", "\n\n", {Enter, Enter}},
        {"backspace and delete", "\x08\x7f", {Backspace, Backspace}},
        {"cursor keys are no answers", "\x1b[A\x1b[1;5C\x1bOPn", {Char('n')}},
        {"Alt with a key neither", "\x1bnr", {Char('r')}},
        {"Cyrillic", "тк", {Char(U'т'), Char(U'к')}},
        {"other control bytes", "\x01\x03\t", {}},
        {"a broken character is dropped", "\xd1R", {Char('R')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        KeyDecoder decoder;
        EXPECT_EQ(decoder.Feed(c.Bytes), c.Keys);
        // A final CR has already given its Enter, so an LF that may yet follow it does not count
        // as waiting.
        EXPECT_FALSE(decoder.Waiting());
    }
}

TEST(KeyDecoder, EscapeAloneIsTheKeyOnceNothingFollows) {
    KeyDecoder decoder;
    // A lone ESC may be the key or the start of a sequence, so it is held back until Timeout
    // settles it.
    EXPECT_TRUE(decoder.Feed("\x1b").empty());
    EXPECT_TRUE(decoder.Waiting());
    EXPECT_EQ(decoder.Timeout(), std::vector<Key>{Escape});
    // The key was handed out by the first time-out; a second one must not repeat it.
    EXPECT_TRUE(decoder.Timeout().empty());
    // A sequence split over two reads is still one.
    EXPECT_TRUE(decoder.Feed("\x1b").empty());
    EXPECT_TRUE(decoder.Feed("[B").empty());
    EXPECT_FALSE(decoder.Waiting());
}

TEST(KeyDecoder, CharacterSplitOverTwoReads) {
    KeyDecoder decoder;
    const std::string te = "т";  // D1 82
    // D1 alone is half a character: it gives no key, but has to be kept for the next Feed.
    EXPECT_TRUE(decoder.Feed(te.substr(0, 1)).empty());
    EXPECT_EQ(decoder.Feed(te.substr(1)), std::vector<Key>{Char(U'т')});
    // A CR at the end of one read and its LF at the start of the next: one Enter.
    EXPECT_EQ(decoder.Feed("\r"), std::vector<Key>{Enter});
    EXPECT_TRUE(decoder.Feed("\n").empty());
}

// The letters т and к are what the n and r keys type on the Russian layout. The key's place
// counts, not the sound: н sits on another key and does nothing.
TEST(KeyAction, TheDialogsKeysOnEitherLayout) {
    struct Case {
        Key K;
        KeyAction Action;
    };
    const Case cases[] = {
        {Enter, KeyAction::Accept},      {Escape, KeyAction::Stop},
        {Backspace, KeyAction::Defect},  {Char('n'), KeyAction::Defect},
        {Char('N'), KeyAction::Defect},  {Char(U'т'), KeyAction::Defect},
        {Char(U'Т'), KeyAction::Defect}, {Char('r'), KeyAction::Repeat},
        {Char(U'к'), KeyAction::Repeat}, {Char(U'К'), KeyAction::Repeat},
        {Char('x'), KeyAction::None},    {Char(U'н'), KeyAction::None},
    };
    for (const auto& c : cases) {
        // The trace shows the code point, so Enter, Escape and Backspace all appear as 0.
        SCOPED_TRACE(static_cast<uint32_t>(c.K.Char));
        EXPECT_EQ(ActionOf(c.K), c.Action);
    }
}

TEST(LineEditor, TypesCorrectsAndEnds) {
    LineEditor line;
    EXPECT_EQ(line.Take(Char(U'с')), "с");
    EXPECT_EQ(line.Take(Char('x')), "x");
    // Take returns what the terminal should echo: step back, overwrite with a blank, step back
    // again.
    EXPECT_EQ(line.Take(Backspace), "\b \b");
    EXPECT_EQ(line.Take(Char(U'😀')), "😀");
    EXPECT_EQ(line.Take(Backspace), "\b \b");  // a character beyond the basic plane, whole
    EXPECT_EQ(line.Text(), "с");
    EXPECT_EQ(line.Take(Enter), "\n");
    EXPECT_EQ(line.CurrentState(), LineEditor::State::Done);
    EXPECT_EQ(line.Take(Char('y')), "");  // done: nothing more is taken
    EXPECT_EQ(line.Text(), "с");

    LineEditor empty;
    // With nothing typed there is nothing to rub out; an echo here would eat into whatever stands
    // before the input.
    EXPECT_EQ(empty.Take(Backspace), "");
    empty.Take(Escape);
    EXPECT_EQ(empty.CurrentState(), LineEditor::State::Cancelled);
}

TEST(LineEditor, IsBounded) {
    LineEditor line;
    for (int i = 0; i < LineEditor::MaxCharacters + 10; ++i) line.Take(Char('a'));
    EXPECT_EQ(line.Text().size(), LineEditor::MaxCharacters);

    // A serial number's own bound counts characters, wherever they are from; a removal makes
    // room again.
    LineEditor serial(3);
    // The first three characters fill the bound and 8 is refused. The emoji takes two UTF-16
    // units, so a bound on the string's size would have refused 7 as well.
    for (const char32_t c : {U'😀', U'я', U'7', U'8'}) serial.Take(Char(c));
    EXPECT_EQ(serial.Text(), QStringLiteral("😀я7"));
    serial.Take(Backspace);
    EXPECT_EQ(serial.Take(Char(U'9')), "9");
    EXPECT_EQ(serial.Take(Char(U'0')), "");
    EXPECT_EQ(serial.Text(), QStringLiteral("😀я9"));
}

}  // namespace
}  // namespace dln7w::cli
