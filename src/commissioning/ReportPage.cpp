/*
 * Turns a report's header fields and table rows into a tab-separated CSV and a standalone HTML
 * page, and reads the header fields back from CSV text. Both writers take the same header, columns
 * and rows. In the page the title, the fields and the cells pass through HtmlText, while `after`
 * goes in as it stands, so its caller must have escaped it. Times are written and parsed with one
 * format, which keeps the two directions in step.
 */
#include "commissioning/ReportPage.h"

#include "Version.h"
#include "commissioning/CsvText.h"
#include "commissioning/ReportText.h"
#include "platform/Desktop.h"

namespace dln7w {

namespace {

const QString TimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
constexpr QChar Separator = u'\t';

// On paper the red background of failed rows is dropped and the bold type alone marks them. The
// column names repeat on each printed page, and a row is kept from splitting across two.
const char* const PageStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 11pt; margin: 2em; color: #000; }
h1 { font-size: 1.5em; margin: 0 0 0.5em 0; }
table { border-collapse: collapse; }
table.header th { text-align: left; font-weight: normal; color: #444; padding: 0.15em 1.5em 0.15em 0; }
table.header td { padding: 0.15em 0; }
p.incomplete { color: #a00000; font-weight: bold; }
table.rows { width: 100%; margin-top: 1.5em; }
table.rows th, table.rows td { border: 1px solid #888; padding: 0.25em 0.5em; text-align: left;
  vertical-align: top; }
table.rows th { background: #eee; }
tr.failed td { background: #fde0e0; font-weight: bold; }
table.signatures { margin-top: 3em; }
table.signatures td { padding: 1.2em 0.8em 0 0; vertical-align: bottom; }
@page { size: A4; margin: 15mm 12mm 18mm 12mm;
  @bottom-right { content: "Страница " counter(page) " из " counter(pages); font-size: 8pt; } }
@media print {
  body { margin: 0; font-size: 9pt; }
  thead { display: table-header-group; }
  tr { page-break-inside: avoid; }
  tr.failed td { background: none; }
  table.signatures { page-break-inside: avoid; }
}
)";

QString HeaderTable(const std::vector<HeaderField>& header) {
    QString html = QStringLiteral("<table class=\"header\">\n");
    // Name and value go into a single arg() call, which fills both places in one pass. With two
    // chained calls a name holding "%2" would have the value put into it.
    for (const HeaderField& f : header)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                    .arg(HtmlText(f.Name), HtmlText(f.Value));
    return html + QStringLiteral("</table>\n");
}

QString RowsTable(const QStringList& columns, const std::vector<TableRow>& rows) {
    QString html = QStringLiteral("<table class=\"rows\">\n<thead><tr>");
    for (const QString& name : columns) html += QStringLiteral("<th>%1</th>").arg(HtmlText(name));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    // Rows are not padded: one with fewer cells than there are columns gives a shorter table row.
    for (const TableRow& row : rows) {
        html += row.Failed ? QStringLiteral("<tr class=\"failed\">") : QStringLiteral("<tr>");
        for (const QString& cell : row.Cells)
            html += QStringLiteral("<td>%1</td>").arg(HtmlText(cell));
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

}  // namespace

QString ReportTimeText(const QDateTime& time) {
    return time.toString(TimeFormat);
}

// Text in another form gives an invalid QDateTime. Milliseconds are not written, so a time read
// back is cut to the whole second.
QDateTime ReportTimeFromText(const QString& text) {
    return QDateTime::fromString(text, TimeFormat);
}

QString ConsoleVersionText() {
    return QString::fromStdString(ProgramFileVersion(VersionText));
}

QString HtmlText(const QString& text) {
    // The order matters: escaping after the line breaks became tags would show "<br>" as text.
    // "a<b", a line break and "c" come out as "a&lt;b<br>c".
    return ReportText(text).toHtmlEscaped().replace(QStringLiteral("\n"), QStringLiteral("<br>"));
}

QByteArray ReportCsvFile(const std::vector<HeaderField>& header, const QStringList& columns,
                         const std::vector<TableRow>& rows) {
    QString text;
    for (const HeaderField& f : header) text += CsvLine({f.Name, f.Value}, Separator);
    // The bare line break makes the empty line at which ReportCsvHeader stops reading.
    text += QStringLiteral("\r\n") + CsvLine(columns, Separator);
    for (const TableRow& row : rows) text += CsvLine(row.Cells, Separator);
    return ReportCsvBytes(text);
}

std::vector<HeaderField> ReportCsvHeader(const QString& text) {
    std::vector<HeaderField> header;
    // The header ends at the first empty line; the table's rows are not read at all.
    const qsizetype end = text.indexOf(QStringLiteral("\n\r\n"));
    // The cut keeps the '\n' that ends the last header line: in "A\tB\r\n\r\n" the match is at 4,
    // and left(5) gives "A\tB\r\n". Text without an empty line is read whole.
    for (const CsvRow& row : CsvRows(end < 0 ? text : text.left(end + 1), Separator)) {
        // A line that is not a name and a value is passed over without an error.
        if (row.Cells.size() == 2)
            header.push_back({row.Cells[0], row.Cells[1]});
    }
    return header;
}

QByteArray ReportHtmlPage(const QString& title, const QDateTime& started,
                          const std::vector<HeaderField>& header, bool complete,
                          const QStringList& columns, const std::vector<TableRow>& rows,
                          const QString& after) {
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing but the page's own style may load or run, whatever a note holds.
        "<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n");
    html += QStringLiteral("<title>%1 — %2</title>\n")
                .arg(HtmlText(title), HtmlText(ReportTimeText(started)));
    // The style is inline, which the policy above permits by 'unsafe-inline'. It is decoded as
    // UTF-8 because its page-number text is Cyrillic.
    html += QStringLiteral("<style>") + QString::fromUtf8(PageStyle) +
            QStringLiteral("</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>%1</h1>\n").arg(HtmlText(title));
    html += HeaderTable(header);
    if (!complete)
        html += QStringLiteral("<p class=\"incomplete\">Отчёт неполный: работа прервана.</p>\n");
    html += RowsTable(columns, rows) + after;
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

}  // namespace dln7w
