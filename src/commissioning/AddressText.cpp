/*
 * Formats panel addresses for the operator and reads a typed one back, refusing with a reason
 * anything outside 0..254.
 */
#include "commissioning/AddressText.h"

#include "protocol/CommandFrame.h"

#include <algorithm>

namespace dln7w {

QString AddressListText(uint8_t address) {
    return QString::fromStdString(HexDecimalText(address, DecimalDigits::AtLeastTwo));
}

QString AddressDecimalText(uint8_t address) {
    // Two places is the least width, not a limit: 5 gives "05", 254 stays "254".
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

NewAddressInput ParseNewAddress(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return {std::nullopt, QStringLiteral("Введите новый адрес: число от 0 до 254")};
    // Comparing with '0' and '9' also turns away signs, inner blanks and digits of other scripts.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {std::nullopt,
                    QStringLiteral("Адрес вводится десятичными цифрами: число от 0 до 254")};
    }
    int value = 0;
    // The cap at 1000 keeps long input from overflowing: "99999" goes 9, 99, 999, 1000, 1000 and
    // is refused as too large.
    for (const QChar c : digits) value = std::min(value * 10 + (c.unicode() - u'0'), 1000);
    if (value == 255) {
        return {std::nullopt, QStringLiteral("255 — широковещательный адрес, его слушают все "
                                             "табло; табло может иметь адрес от 0 до 254")};
    }
    if (value > LargestPanelAddress)
        return {std::nullopt,
                QStringLiteral("Адрес больше 254: табло может иметь адрес от 0 до 254")};
    return {static_cast<uint8_t>(value), QString()};
}

}  // namespace dln7w
