#pragma once
// Keys from a terminal in raw mode, told apart from the bytes it sends: Enter however the
// terminal or a foot pedal ends a line, Esc alone rather than the start of a cursor key's
// sequence, Backspace, and characters (UTF-8). Also a line typed key by key, for a note or a
// scanned serial number.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace dln7w::cli {

enum class KeyKind : uint8_t { Enter, Escape, Backspace, Character };

struct Key {
    KeyKind Kind = KeyKind::Character;
    char32_t Char = 0;  // Character
    bool operator==(const Key&) const = default;
};

// What a key asks of a job that takes answers one key at a time. The letters count in the
// same place on a Russian layout too (N is "т", R is "к" there).
enum class KeyAction : uint8_t { None, Accept, Defect, Repeat, Stop };
KeyAction ActionOf(const Key& key);

// Thread safety: one thread.
class KeyDecoder {
  public:
    // Bytes as the terminal sent them; the keys they complete, in order.
    std::vector<Key> Feed(std::string_view bytes);
    // An escape waits to be told from a sequence: the caller calls Timeout when no byte came
    // for a moment (a terminal sends a sequence at once).
    bool Waiting() const { return state_ == State::Escape; }
    // The escape stood alone: the Esc key.
    std::vector<Key> Timeout();

  private:
    enum class State : uint8_t { Ground, Escape, Sequence, Utf8 };
    void Take(uint8_t byte, std::vector<Key>& keys);

    State state_ = State::Ground;
    bool afterCarriageReturn_ = false;  // a line feed right after it ends the same line
    char32_t pending_ = 0;              // the UTF-8 character being read
    int continuations_ = 0;             // its bytes still to come
};

// A line typed key by key in raw mode: characters are added, Backspace removes the last,
// Enter ends the line, Esc gives it up. The text is bounded; further characters are refused.
class LineEditor {
  public:
    static constexpr qsizetype MaxCharacters = 500;
    enum class State : uint8_t { Editing, Done, Cancelled };

    // At most `limit` characters (code points) are taken.
    explicit LineEditor(qsizetype limit = MaxCharacters) : limit_(limit) {}

    // The key's effect; returns what to echo (the character, or "\b \b" for a removal).
    std::string Take(const Key& key);
    State CurrentState() const { return state_; }
    const QString& Text() const { return text_; }

  private:
    QString text_;
    qsizetype limit_;
    qsizetype characters_ = 0;
    State state_ = State::Editing;
};

}  // namespace dln7w::cli
