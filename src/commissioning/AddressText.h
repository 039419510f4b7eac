#pragma once
// Bus addresses as the operator types and reads them.

#include <cstdint>
#include <optional>

#include <QString>

namespace dln7w {

// The highest address one panel can have; 255 reaches every panel.
inline constexpr int LargestPanelAddress = 254;

// As the console's address list shows an address: "0C (12)", "00 (00)", "FE (254)".
QString AddressListText(uint8_t address);

// As the panel shows its address, two decimal digits at least: "05", "12", "254".
QString AddressDecimalText(uint8_t address);

// A new panel address typed in decimal.
struct NewAddressInput {
    std::optional<uint8_t> Address;  // set when the text is a panel address
    QString Refusal;                 // why it is not, for the operator
};

// Only 0..254 in decimal digits (blanks around them allowed) is accepted.
NewAddressInput ParseNewAddress(const QString& text);

}  // namespace dln7w
