#include "commissioning/Report.h"

#include <algorithm>
#include <array>

#include "commissioning/CsvText.h"
#include "commissioning/ReportText.h"

namespace dln7w {
namespace {

const QString TimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

const std::array<QString, 6> ColumnNames{QStringLiteral("Время"),  QStringLiteral("Адрес"),
                                         QStringLiteral("Шаг"),    QStringLiteral("Ожидается"),
                                         QStringLiteral("Оценка"), QStringLiteral("Примечание")};

QString Html(const QString& text) {
    return ReportText(text).toHtmlEscaped().replace(QStringLiteral("\n"), QStringLiteral("<br>"));
}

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
@media print {
  body { margin: 0; font-size: 9pt; }
  thead { display: table-header-group; }
  tr { page-break-inside: avoid; }
  tr.failed td { background: none; }
}
)";

QString HeaderRow(const QString& name, const QString& value) {
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Html(name), Html(value));
}

QString HtmlHeader(const Report& r) {
    QString html = QStringLiteral("<table class=\"header\">\n");
    html += HeaderRow(QStringLiteral("Дата"), r.Started.toString(TimeFormat));
    html += HeaderRow(QStringLiteral("Оператор"), r.Operator);
    html += HeaderRow(QStringLiteral("Порт"), r.Port);
    html += HeaderRow(QStringLiteral("Адрес"), r.Address);
    html += HeaderRow(QStringLiteral("Версия прошивки"),
                      r.Firmware.isEmpty() ? QStringLiteral("—") : r.Firmware);
    html += HeaderRow(QStringLiteral("Длительность"), DurationText(r.Started, r.Ended));
    html += HeaderRow(QStringLiteral("Результат"), r.Result);
    html += QStringLiteral("</table>\n");
    if (!r.Complete)
        html += QStringLiteral("<p class=\"incomplete\">Отчёт неполный: работа прервана.</p>\n");
    return html;
}

QString HtmlRows(const Report& r) {
    std::vector<const ReportRow*> rows;
    for (const ReportRow& row : r.Rows) rows.push_back(&row);
    // Failed ones first, each group in the order of the work.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const ReportRow* row) { return row->Outcome == RowOutcome::Failed; });
    QString html = QStringLiteral("<table class=\"rows\">\n<thead><tr>");
    for (const QString& name : ColumnNames) html += QStringLiteral("<th>%1</th>").arg(Html(name));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const ReportRow* row : rows) {
        html += row->Outcome == RowOutcome::Failed ? QStringLiteral("<tr class=\"failed\">")
                                                   : QStringLiteral("<tr>");
        for (const QString& cell : {row->Time.toString(TimeFormat), row->Address, row->Step,
                                    row->Expected, row->Verdict, row->Note}) {
            html += QStringLiteral("<td>%1</td>").arg(Html(cell));
        }
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

}  // namespace

QString DurationText(const QDateTime& from, const QDateTime& to) {
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));
    const QString rest = QStringLiteral("%1 с").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 мин ").arg(seconds / 60) + rest;
    return QStringLiteral("%1 ч %2 мин ")
               .arg(seconds / 3600)
               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')) +
           rest;
}

QByteArray ReportCsv(const Report& report) {
    QString text = CsvLine(QStringList(ColumnNames.begin(), ColumnNames.end()));
    for (const ReportRow& row : report.Rows) {
        text += CsvLine({row.Time.toString(TimeFormat), row.Address, row.Step, row.Expected,
                         row.Verdict, row.Note});
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray ReportHtml(const Report& report) {
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing but the page's own style may load or run, whatever a note holds.
        "<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n");
    html += QStringLiteral("<title>%1 — %2</title>\n")
                .arg(Html(report.Title), Html(report.Started.toString(TimeFormat)));
    html += QStringLiteral("<style>") + QString::fromUtf8(PageStyle) +
            QStringLiteral("</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>%1</h1>\n").arg(Html(report.Title));
    html += HtmlHeader(report);
    html += HtmlRows(report);
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

}  // namespace dln7w
