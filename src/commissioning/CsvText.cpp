#include "commissioning/CsvText.h"

#include "commissioning/ReportText.h"

namespace dln7w {

namespace {

// A cell that a spreadsheet would take for a formula starts with one of these (a tab or a
// carriage return in front never gets this far); a leading apostrophe makes it text.
bool LooksLikeFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@';
}

QString CsvCell(const QString& raw) {
    const QString text = ReportText(raw);
    QString cell = LooksLikeFormula(text) ? QStringLiteral("'") + text : text;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + cell + QStringLiteral("\"");
}

}  // namespace

QString CsvLine(const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& c : cells) quoted << CsvCell(c);
    return quoted.join(u';') + QStringLiteral("\r\n");
}

}  // namespace dln7w
