/*
 * Renders a finished report as CSV or as an HTML page from the same header fields and table rows.
 * Header and Row turn the report into plain text cells, and the functions of ReportPage lay them
 * out. The CSV keeps everything in working order, while the page moves failed rows up and drops
 * the header fields it shows in another way.
 */
#include "commissioning/Report.h"

#include <algorithm>

#include "commissioning/ReportPage.h"

namespace dln7w {
namespace {

// In the order in which Row fills its cells; the two change together.
const QStringList ColumnNames{QStringLiteral("Время"),  QStringLiteral("Адрес"),
                              QStringLiteral("Шаг"),    QStringLiteral("Ожидается"),
                              QStringLiteral("Оценка"), QStringLiteral("Примечание")};

// Positions matter: ReportHtml removes the title as the first field and the notice of an
// incomplete report as the last. ReportArchive::List finds "Порт" and "Итог" by these very names.
std::vector<HeaderField> Header(const Report& r) {
    std::vector<HeaderField> header{
        {QStringLiteral("Отчёт"), r.Title},
        {QStringLiteral("Дата"), ReportTimeText(r.Started)},
        {QStringLiteral("Оператор"), r.Operator},
        {QStringLiteral("Версия консоли"), r.ConsoleVersion},
        {QStringLiteral("Порт"), r.Port},
        {QStringLiteral("Адрес"), r.Address},
        {QStringLiteral("Версия прошивки"),
         r.Firmware.isEmpty() ? QStringLiteral("—") : r.Firmware},
        {QStringLiteral("Длительность"), DurationText(r.Started, r.Ended)},
        {QStringLiteral("Результат"), r.Result},
        {QStringLiteral("Итог"), r.Verdict}};
    if (!r.Complete)
        header.push_back({QStringLiteral("Отчёт неполный"), QStringLiteral("работа прервана")});
    return header;
}

TableRow Row(const ReportRow& row) {
    return {{ReportTimeText(row.Time), row.Address, row.Step, row.Expected, row.Verdict, row.Note},
            row.Outcome == RowOutcome::Failed};
}

}  // namespace

// 45 s gives "45 с", 125 s "2 мин 05 с", 3725 s "1 ч 02 мин 05 с": parts after the first are
// padded to two digits. An end before the start counts as 0.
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
    std::vector<TableRow> rows;
    for (const ReportRow& row : report.Rows) rows.push_back(Row(row));
    return ReportCsvFile(Header(report), ColumnNames, rows);
}

QByteArray ReportHtml(const Report& report) {
    std::vector<TableRow> rows;
    for (const ReportRow& row : report.Rows) rows.push_back(Row(row));
    // Failed ones first, each group in the order of the work.
    std::stable_partition(rows.begin(), rows.end(), [](const TableRow& row) { return row.Failed; });
    std::vector<HeaderField> header = Header(report);
    // The title heads the page; an incomplete report is marked in words of its own.
    header.erase(header.begin());
    // The same condition as in Header; without it a complete report would lose its "Итог".
    if (!report.Complete)
        header.pop_back();
    return ReportHtmlPage(report.Title, report.Started, header, report.Complete, ColumnNames, rows);
}

}  // namespace dln7w
