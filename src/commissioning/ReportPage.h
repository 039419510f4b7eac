#pragma once
// What every commissioning report shares: its header fields, written as the first lines of the
// CSV and as the table at the top of the HTML page, the page's frame and style, and the
// console's version.

#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace dln7w {

// One field of a report's header: "Порт" = "COM241".
struct HeaderField {
    QString Name;
    QString Value;
};

// One row of a report's table; a failed one stands out.
struct TableRow {
    QStringList Cells;
    bool Failed = false;
};

// "dd.MM.yyyy hh:mm:ss", as every report writes its times.
QString ReportTimeText(const QDateTime& time);
QDateTime ReportTimeFromText(const QString& text);

// The console's version as its window caption shows it: "1.0.0.0".
QString ConsoleVersionText();

// The CSV: the header fields one per line (name, value), an empty line, then the table with
// its column names; tab-separated, see ReportCsvBytes.
QByteArray ReportCsvFile(const std::vector<HeaderField>& header, const QStringList& columns,
                         const std::vector<TableRow>& rows);

// The header fields of a report CSV, read back (those before its first empty line).
std::vector<HeaderField> ReportCsvHeader(const QString& text);

// An HTML page without scripts or external resources: the title (with the start time in the
// window's title), the header table, the incomplete mark, the table, and `after` (already
// HTML); page numbers when printed.
QByteArray ReportHtmlPage(const QString& title, const QDateTime& started,
                          const std::vector<HeaderField>& header, bool complete,
                          const QStringList& columns, const std::vector<TableRow>& rows,
                          const QString& after = {});

// `text` as HTML text, control characters replaced and line breaks kept.
QString HtmlText(const QString& text);

}  // namespace dln7w
