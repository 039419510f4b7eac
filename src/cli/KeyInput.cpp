#include "cli/KeyInput.h"

namespace dln7w::cli {

namespace {

constexpr uint8_t EscapeByte = 0x1B;
constexpr uint8_t DeleteByte = 0x7F;
constexpr uint8_t BackspaceByte = 0x08;

bool IsOneOf(char32_t c, std::u32string_view set) {
    return set.find(c) != std::u32string_view::npos;
}

}  // namespace

KeyAction ActionOf(const Key& key) {
    switch (key.Kind) {
        case KeyKind::Enter:
            return KeyAction::Accept;
        case KeyKind::Escape:
            return KeyAction::Stop;
        case KeyKind::Backspace:
            return KeyAction::Defect;
        case KeyKind::Character:
            break;
    }
    if (IsOneOf(key.Char, U"nNтТ"))
        return KeyAction::Defect;
    if (IsOneOf(key.Char, U"rRкК"))
        return KeyAction::Repeat;
    return KeyAction::None;
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
    std::vector<Key> keys;
    for (const char c : bytes) Take(static_cast<uint8_t>(c), keys);
    return keys;
}

std::vector<Key> KeyDecoder::Timeout() {
    if (state_ != State::Escape)
        return {};
    state_ = State::Ground;
    return {{KeyKind::Escape, 0}};
}

void KeyDecoder::Take(uint8_t byte, std::vector<Key>& keys) {
    const bool afterCr = afterCarriageReturn_;
    afterCarriageReturn_ = false;
    switch (state_) {
        case State::Escape:
            // "ESC [" and "ESC O" begin a cursor or function key; ESC and any other byte is
            // Alt with a key: neither is an answer.
            state_ = byte == '[' || byte == 'O' ? State::Sequence : State::Ground;
            return;
        case State::Sequence:
            // Parameters and intermediates until the final byte.
            if (byte >= 0x40 && byte <= 0x7E)
                state_ = State::Ground;
            return;
        case State::Utf8:
            if ((byte & 0xC0) == 0x80) {
                pending_ = (pending_ << 6) | (byte & 0x3Fu);
                if (--continuations_ == 0) {
                    keys.push_back({KeyKind::Character, pending_});
                    state_ = State::Ground;
                }
                return;
            }
            state_ = State::Ground;  // a broken character is dropped; this byte starts anew
            break;
        case State::Ground:
            break;
    }
    if (byte == EscapeByte) {
        state_ = State::Escape;
    } else if (byte == '\r' || byte == '\n') {
        if (!(byte == '\n' && afterCr))
            keys.push_back({KeyKind::Enter, 0});
        afterCarriageReturn_ = byte == '\r';
    } else if (byte == DeleteByte || byte == BackspaceByte) {
        keys.push_back({KeyKind::Backspace, 0});
    } else if (byte >= 0x20 && byte < 0x80) {
        keys.push_back({KeyKind::Character, byte});
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        continuations_ = byte >= 0xF0 ? 3 : (byte >= 0xE0 ? 2 : 1);
        pending_ = byte & (0x3Fu >> continuations_);
        state_ = State::Utf8;
    }
    // Other control bytes and stray continuation bytes are no keys.
}

std::string LineEditor::Take(const Key& key) {
    if (state_ != State::Editing)
        return {};
    switch (key.Kind) {
        case KeyKind::Enter:
            state_ = State::Done;
            return "\n";
        case KeyKind::Escape:
            state_ = State::Cancelled;
            return "\n";
        case KeyKind::Backspace:
            if (text_.isEmpty())
                return {};
            // A character beyond the basic plane takes two code units.
            text_.chop(text_.size() >= 2 && text_.back().isLowSurrogate() ? 2 : 1);
            --characters_;
            return "\b \b";
        case KeyKind::Character:
            break;
    }
    if (characters_ >= limit_)
        return {};
    const QString added = QString::fromUcs4(&key.Char, 1);
    text_ += added;
    ++characters_;
    return added.toStdString();
}

}  // namespace dln7w::cli
