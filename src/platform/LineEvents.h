#pragma once
// What a serial line tells beside its data: line events, the state of the modem's status
// lines and line errors, each a set of flags. Each system's serial files translate their own
// bits to these, so that the rest of the program never sees a system's names.

#include <cstdint>
#include <type_traits>

namespace dln7w {

// Something that happened on the line since it was last looked at.
enum class LineEvent : uint16_t {
    EventChar = 0x2,  // the event character arrived
    TxEmpty = 0x4,    // the output buffer ran empty
    CtsChange = 0x8,
    DsrChange = 0x10,
    CarrierChange = 0x20,  // the carrier detect line (DCD)
    Break = 0x40,          // a break came in
    Error = 0x80,          // a line error (framing, parity, overrun), told apart as LineError
    Ring = 0x100,          // the ring indicator changed
    PrinterError = 0x200,
    InputAlmostFull = 0x400,  // the input queue passed 80 % of its size
};

// A modem status line that is on.
enum class ModemLine : uint16_t {
    Cts = 0x10,
    Dsr = 0x20,
    Ring = 0x40,
    Carrier = 0x80,  // carrier detect (DCD)
};

// An error the line saw in received bytes.
enum class LineError : uint16_t {
    InputOverflow = 0x1,  // the input queue had no room
    Overrun = 0x2,        // the receiver lost a byte before it was taken
    Parity = 0x4,
    Framing = 0x8,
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
