#pragma once
// Simulated ДЛН-7W panels on one bus: what each one shows after the frames it heard.
//
// The display is a leading column (upper and lower stroke, together a "1") and two
// seven-segment digits. Choices where the real panel's behaviour is not known:
// - numbers 0..9 leave the middle digit blank ("  5"); 100..109 show it as 0 ("105");
// - numbers 200..1023 cannot be shown: the panel shows dashes in the requested colour and
//   keeps the number received;
// - a single-segment command lights that segment alone;
// - "show address", "all eights", "dashes", "firmware version" and single segments use
//   the colour of the last number shown (green after power-up);
// - "show address" shows the address like a number (so 200..255 as dashes);
// - "set address" takes the value modulo 256 and leaves the display as it was; a panel
//   set to 255 hears only broadcasts;
// - the firmware version is 1.0, shown as "10" on the two digits (there is no point).

#include <cstdint>
#include <string>
#include <vector>

namespace dln7w::panel {

// Bit n is segment n of the segment command: 0..6 A..G of the right digit, 7 the column's
// upper stroke, 8..14 A..G of the middle digit, 15 the column's lower stroke.
using SegmentMask = uint16_t;

inline constexpr int FirmwareMajor = 1;
inline constexpr int FirmwareMinor = 0;
inline constexpr unsigned LargestShownNumber = 199;

enum class PanelColor : uint8_t { Green, Red };
enum class PanelMode : uint8_t { Off, Number, Segment, Address, Eights, Dashes, Firmware };

// A..G bits (0..6) of one decimal digit.
uint8_t DigitSegments(int digit);
// The whole display for a number: column + middle + right digit, or dashes above 199.
SegmentMask NumberSegments(unsigned number);
SegmentMask DashSegments();
// The display read back as three characters (column, middle, right): "123", "  5", " --".
// A blank position is `blank`; a pattern that is no digit is '?'.
std::string ReadDisplay(SegmentMask segments, char blank = ' ');

const char* ModeName(PanelMode mode);     // off, number, segment, address, eights, ...
const char* ColorName(PanelColor color);  // green, red

struct PanelState {
    uint8_t Address = 0;
    PanelMode Mode = PanelMode::Off;
    PanelColor Color = PanelColor::Green;
    uint16_t Number = 0;  // the number of the last green/red command
    int Segment = -1;     // the segment of the last segment command
    SegmentMask Segments = 0;
};

// Thread safety: none; owned by the panel's single loop.
class SimulatedPanel {
  public:
    explicit SimulatedPanel(uint8_t address);

    // Its own address, or broadcast, while it is on the bus.
    bool Hears(uint8_t address) const;
    // Acts on a command; false for an unknown code (the panel ignores it).
    bool Apply(uint8_t command, uint16_t value);

    const PanelState& State() const { return state_; }
    uint8_t Address() const { return state_.Address; }
    uint8_t StartAddress() const { return startAddress_; }
    // Taken off the bus (it then hears nothing and keeps what it showed).
    bool Attached() const { return attached_; }
    void Detach() { attached_ = false; }

  private:
    void Show(PanelMode mode, SegmentMask segments);

    PanelState state_;
    uint8_t startAddress_;
    bool attached_ = true;
};

// Thread safety: none; owned by the panel's single loop.
class PanelBus {
  public:
    explicit PanelBus(const std::vector<uint8_t>& addresses);

    // Applies one frame to every panel that hears it; returns the indices of those that
    // acted on it (none for an unknown command).
    std::vector<int> Apply(uint8_t address, uint8_t command, uint16_t value);

    // Every panel the bus has had, in the order they came; one taken off keeps its index.
    const std::vector<SimulatedPanel>& Panels() const { return panels_; }
    // Whether some panel on the bus has this address now (broadcast never counts).
    bool HasPanelAt(uint8_t address) const;
    // A factory-fresh panel at `address` joins the bus; its index.
    std::size_t Add(uint8_t address);
    // Panel `index` leaves the bus; false when there is none such on it.
    bool Remove(std::size_t index);

  private:
    std::vector<SimulatedPanel> panels_;
};

}  // namespace dln7w::panel
