#pragma once
// The exchange window's rows as a CSV file a spreadsheet opens as it is: UTF-8 with a byte
// order mark, cells in quotes separated by ';', lines ending in CRLF, a header line first.

#include <array>
#include <vector>

#include <QByteArray>
#include <QString>

namespace dln7w {

inline constexpr int ExchangeCsvColumns = 4;

QByteArray ExchangeCsv(const std::vector<std::array<QString, ExchangeCsvColumns>>& rows);

}  // namespace dln7w
