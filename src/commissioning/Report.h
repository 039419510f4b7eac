#pragma once
// The report of a panel check and its two renderings: a CSV for spreadsheets and a
// self-contained HTML page for reading and printing.

#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace dln7w {

enum class RowOutcome : uint8_t {
    Passed,
    Failed,
    Unjudged,  // shown but not judged (automatic mode, or cut short)
};

// One step of a check.
struct ReportRow {
    QDateTime Time;
    QString Address;   // "0C (12)"
    QString Step;      // "5. Сегмент 2: единицы, правый нижний (C)"
    QString Expected;  // what the panel should show
    RowOutcome Outcome = RowOutcome::Unjudged;
    QString Verdict;  // the outcome in words
    QString Note;     // the operator's, as typed
};

struct Report {
    QString Title;  // "Проверка табло 12"
    QDateTime Started;
    QDateTime Ended;
    QString Operator;        // as the sheet names the operator, else the login name
    QString ConsoleVersion;  // "1.0.0.0"
    QString Port;            // "COM241"
    QString Address;         // the panel's: "0C (12)"
    int PanelAddress = -1;   // for the file name
    QString Firmware;        // as the operator saw it
    QString Result;          // the outcome in words
    QString Verdict;         // "годен", "не годен", "без оценки"
    bool Complete = true;
    std::vector<ReportRow> Rows;
};

// "2 мин 05 с"
QString DurationText(const QDateTime& from, const QDateTime& to);

// The header fields ("Дата", "Оператор", … "Итог"), then one line per step in the order of the
// work (see ReportCsvFile).
QByteArray ReportCsv(const Report& report);

// One HTML page: the header fields, then the steps with the failed ones first; a print style.
QByteArray ReportHtml(const Report& report);

}  // namespace dln7w
