#pragma once
// What a serial line tells beside its data: line events, the state of the modem's status
// lines and line errors, each a set of flags with values of its own. Each system's serial files
// translate their own bits to these, one by one, so that the rest of the program never sees a
// system's names or numbers.

#include <cstdint>
#include <type_traits>

namespace dln7w {

// Something that happened on the line since it was last looked at.
enum class LineEvent : uint16_t {
    EventChar = 1 << 0,  // the event character arrived
    TxEmpty = 1 << 1,    // the output buffer ran empty
    CtsChange = 1 << 2,
    DsrChange = 1 << 3,
    CarrierChange = 1 << 4,    // the carrier detect line (DCD)
    Ring = 1 << 5,             // the ring indicator changed
    Break = 1 << 6,            // a break came in
    Error = 1 << 7,            // a line error (framing, parity, overrun), told apart as LineError
    InputAlmostFull = 1 << 8,  // the input queue passed 80 % of its size
};

// A modem status line that is on.
enum class ModemLine : uint16_t {
    Cts = 1 << 0,
    Dsr = 1 << 1,
    Ring = 1 << 2,
    Carrier = 1 << 3,  // carrier detect (DCD)
};

// An error the line saw in received bytes.
enum class LineError : uint16_t {
    Framing = 1 << 0,
    Parity = 1 << 1,
    Overrun = 1 << 2,        // the receiver lost a byte before it was taken
    InputOverflow = 1 << 3,  // the input queue had no room
};

// A set of flags of one of the enumerations above.
template <typename Flag>
class FlagSet {
  public:
    using Bits = std::underlying_type_t<Flag>;

    constexpr FlagSet() = default;
    // Implicit: a flag is a set of one.
    constexpr FlagSet(Flag flag) : bits_(static_cast<Bits>(flag)) {}

    constexpr bool Has(Flag flag) const { return (bits_ & static_cast<Bits>(flag)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr Bits ToBits() const { return bits_; }

    constexpr FlagSet operator|(FlagSet other) const { return Of(bits_ | other.bits_); }
    constexpr FlagSet operator&(FlagSet other) const { return Of(bits_ & other.bits_); }
    // The flags in one set but not the other: what changed between two states.
    constexpr FlagSet operator^(FlagSet other) const { return Of(bits_ ^ other.bits_); }
    constexpr FlagSet& operator|=(FlagSet other) { return *this = *this | other; }
    constexpr bool operator==(const FlagSet&) const = default;

  private:
    static constexpr FlagSet Of(unsigned bits) {
        FlagSet set;
        set.bits_ = static_cast<Bits>(bits);
        return set;
    }

    Bits bits_ = 0;
};

using LineEvents = FlagSet<LineEvent>;
using ModemLines = FlagSet<ModemLine>;
using LineErrors = FlagSet<LineError>;

template <typename Flag>
concept LineFlag = std::is_same_v<Flag, LineEvent> || std::is_same_v<Flag, ModemLine> ||
    std::is_same_v<Flag, LineError>;

template <LineFlag Flag>
constexpr FlagSet<Flag> operator|(Flag a, Flag b) {
    return FlagSet<Flag>(a) | b;
}

// The change events of the modem lines in `changed` (Cts gives CtsChange, …).
LineEvents ModemLineEvents(ModemLines changed);

}  // namespace dln7w
