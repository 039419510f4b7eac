/*
 * Turns bus commands into the segment mask each simulated panel lights, and reads such masks back
 * as text. PanelBus::Apply offers a frame to its panels in index order; a panel that hears the
 * address updates its PanelState, where Show sets mode and mask together. The masks are built from
 * one digit table, which reading back searches in reverse. Panels are appended or detached but not
 * erased, so an index handed out stays valid.
 */
#include "panel/SimulatedPanel.h"

#include <algorithm>
#include <array>

#include "protocol/CommandFrame.h"

namespace dln7w::panel {

namespace {

// A..G = bits 0..6.
constexpr std::array<uint8_t, 10> DigitTable{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                             0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr uint8_t DashPattern = 0x40;  // G
// Both strokes sit in the bit just above a digit's seven, so digit patterns can be OR-ed in
// without touching the column.
constexpr SegmentMask ColumnSegments = (1u << 7) | (1u << 15);
constexpr int MiddleShift = 8;

// A negative middle leaves that digit dark. TwoDigits(2, 3) gives 0x5B << 8 | 0x4F = 0x5B4F.
SegmentMask TwoDigits(int middle, int right) {
    SegmentMask mask = DigitSegments(right);
    if (middle >= 0)
        mask |= static_cast<SegmentMask>(DigitSegments(middle) << MiddleShift);
    return mask;
}

// Zero and the dash are tested first because the table holds neither; without that both would come
// back as '?'.
char ReadDigit(uint8_t pattern, char blank) {
    if (pattern == 0)
        return blank;
    if (pattern == DashPattern)
        return '-';
    for (std::size_t d = 0; d < DigitTable.size(); ++d) {
        if (DigitTable[d] == pattern)
            return static_cast<char>('0' + d);
    }
    return '?';
}

}  // namespace

// A digit outside 0..9 makes at() throw std::out_of_range; a negative one becomes a huge index and
// throws too.
uint8_t DigitSegments(int digit) {
    return DigitTable.at(static_cast<std::size_t>(digit));
}

SegmentMask DashSegments() {
    return static_cast<SegmentMask>(DashPattern | (DashPattern << MiddleShift));
}

SegmentMask NumberSegments(unsigned number) {
    if (number > LargestShownNumber)
        return DashSegments();
    // The second % 10 drops the hundreds, which the column shows. For 105: tens 0, right 5, so
    // 0x3F6D, and with the column 0xBFED.
    const int tens = static_cast<int>(number / 10 % 10);
    // The middle digit stays dark below 10, but not for 100..109.
    SegmentMask mask = TwoDigits(number < 10 ? -1 : tens, static_cast<int>(number % 10));
    if (number >= 100)
        mask |= ColumnSegments;
    return mask;
}

std::string ReadDisplay(SegmentMask segments, char blank) {
    std::string text(3, blank);
    const SegmentMask column = segments & ColumnSegments;
    if (column == ColumnSegments) {
        text[0] = '1';
    } else if (column != 0) {
        // One stroke alone is no "1", as after a command for segment 7 or 15.
        text[0] = '?';
    }
    // The 0x7F cuts off the column's stroke in bit 15, which would otherwise keep the pattern from
    // matching a digit.
    text[1] = ReadDigit(static_cast<uint8_t>((segments >> MiddleShift) & 0x7F), blank);
    text[2] = ReadDigit(static_cast<uint8_t>(segments & 0x7F), blank);
    return text;
}

const char* ModeName(PanelMode mode) {
    switch (mode) {
        case PanelMode::Off:
            return "off";
        case PanelMode::Number:
            return "number";
        case PanelMode::Segment:
            return "segment";
        case PanelMode::Address:
            return "address";
        case PanelMode::Eights:
            return "eights";
        case PanelMode::Dashes:
            return "dashes";
        case PanelMode::Firmware:
            return "firmware";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new mode is not named here.
    return "?";
}

const char* ColorName(PanelColor color) {
    return color == PanelColor::Red ? "red" : "green";
}

SimulatedPanel::SimulatedPanel(uint8_t address) : startAddress_(address) {
    state_.Address = address;
}

// Compares the current address, not the start address, so a "set address" counts from the next
// frame on.
bool SimulatedPanel::Hears(uint8_t address) const {
    return attached_ && (address == BroadcastAddress || address == state_.Address);
}

void SimulatedPanel::Show(PanelMode mode, SegmentMask segments) {
    state_.Mode = mode;
    state_.Segments = segments;
}

bool SimulatedPanel::Apply(uint8_t command, uint16_t value) {
    switch (command) {
        case CmdDisplayOff:
            Show(PanelMode::Off, 0);
            return true;
        case CmdDisplayGreen:
        case CmdDisplayRed:
            state_.Color = command == CmdDisplayRed ? PanelColor::Red : PanelColor::Green;
            state_.Number = value;
            Show(PanelMode::Number, NumberSegments(value));
            return true;
        case CmdSetAddress:
            // 300 becomes 44.
            state_.Address = static_cast<uint8_t>(value % 256);
            return true;
        case CmdShowAddress:
            Show(PanelMode::Address, NumberSegments(state_.Address));
            return true;
        case CmdShowEights:
            // All sixteen bits: both strokes and both digits, read back as "188".
            Show(PanelMode::Eights, 0xFFFF);
            return true;
        case CmdShowDashes:
            Show(PanelMode::Dashes, DashSegments());
            return true;
        case CmdShowFirmware:
            Show(PanelMode::Firmware, TwoDigits(FirmwareMajor, FirmwareMinor));
            return true;
        default:
            break;
    }
    // Checked after the switch, so a code named there wins over the segment range. The offset from
    // the base is the bit number: base + 7 lights 0x0080.
    if (command >= CmdSegmentBase && command < CmdSegmentBase + SegmentCount) {
        state_.Segment = command - CmdSegmentBase;
        Show(PanelMode::Segment, static_cast<SegmentMask>(1u << state_.Segment));
        return true;
    }
    return false;
}

PanelBus::PanelBus(const std::vector<uint8_t>& addresses) {
    panels_.reserve(addresses.size());
    for (uint8_t a : addresses) panels_.emplace_back(a);
}

// Panels sharing an address all act, so one frame can return several indices even without
// broadcast.
std::vector<int> PanelBus::Apply(uint8_t address, uint8_t command, uint16_t value) {
    std::vector<int> acted;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        // Hears() is asked before Apply, so "set address" answers to the old address.
        if (panels_[i].Hears(address) && panels_[i].Apply(command, value)) {
            acted.push_back(static_cast<int>(i));
        }
    }
    return acted;
}

bool PanelBus::HasPanelAt(uint8_t address) const {
    if (address == BroadcastAddress)
        return false;
    // A detached panel keeps its address in its state, so Attached() must be asked as well.
    return std::any_of(panels_.begin(), panels_.end(),
                       [address](const auto& p) { return p.Attached() && p.Address() == address; });
}

std::size_t PanelBus::Add(uint8_t address) {
    // May reallocate the vector, so references into Panels() taken earlier must not be used after
    // this; indices stay good.
    panels_.emplace_back(address);
    return panels_.size() - 1;
}

bool PanelBus::Remove(std::size_t index) {
    // Removing the same panel twice gives false the second time.
    if (index >= panels_.size() || !panels_[index].Attached())
        return false;
    panels_[index].Detach();
    return true;
}

}  // namespace dln7w::panel
