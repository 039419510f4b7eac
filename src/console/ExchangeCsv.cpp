#include "console/ExchangeCsv.h"

namespace dln7w {

namespace {

// A cell that a spreadsheet would take for a formula starts with one of these; a leading
// apostrophe makes it text.
bool LooksLikeFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

void AppendLine(QString& text, const std::array<QString, ExchangeCsvColumns>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        QString cell = LooksLikeFormula(cells[i]) ? QStringLiteral("'") + cells[i] : cells[i];
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        if (i > 0)
            text += QLatin1Char(';');
        text += QLatin1Char('"') + cell + QLatin1Char('"');
    }
    text += QStringLiteral("\r\n");
}

}  // namespace

QByteArray ExchangeCsv(const std::vector<std::array<QString, ExchangeCsvColumns>>& rows) {
    QString text;
    AppendLine(text, {QStringLiteral("Время"), QStringLiteral("Направление"),
                      QStringLiteral("Байты"), QStringLiteral("Значение")});
    for (const auto& row : rows) AppendLine(text, row);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace dln7w
