/*
 * Turns rows of four cells into CSV bytes, passing the header and every row through the same line
 * helper so their format cannot differ.
 */
#include "console/ExchangeCsv.h"

#include "commissioning/CsvText.h"

namespace dln7w {

namespace {

void AppendLine(QString& text, const std::array<QString, ExchangeCsvColumns>& cells) {
    text += CsvLine(QStringList(cells.begin(), cells.end()));
}

}  // namespace

QByteArray ExchangeCsv(const std::vector<std::array<QString, ExchangeCsvColumns>>& rows) {
    QString text;
    AppendLine(text, {QStringLiteral("Время"), QStringLiteral("Направление"),
                      QStringLiteral("Байты"), QStringLiteral("Значение")});
    for (const auto& row : rows) AppendLine(text, row);
    // The mark is joined on as raw bytes after the text is encoded.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace dln7w
