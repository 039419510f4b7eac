#pragma once
// A commissioning report (a panel check or an addressing session) and its two renderings: a
// CSV for spreadsheets and a self-contained HTML page for reading and printing.

#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace dln7w {

enum class ReportKind : uint8_t { PanelCheck, Addressing };

enum class RowOutcome : uint8_t {
    Passed,
    Failed,
    Unjudged,  // shown but not judged (automatic mode, or cut short)
};

// One step of a check, or one panel of an addressing session.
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
    ReportKind Kind = ReportKind::PanelCheck;
    QString Title;  // "Проверка табло 12", "Назначение адресов"
    QDateTime Started;
    QDateTime Ended;
    QString Operator;       // login name
    QString Port;           // "COM241"
    QString Address;        // the panel's, or the addresses given
    int PanelAddress = -1;  // a check's panel, for the file name
    QString Firmware;       // as the operator typed it
    QString Result;         // the outcome in words
    bool Complete = true;
    std::vector<ReportRow> Rows;
};

// "2 мин 05 с"
QString DurationText(const QDateTime& from, const QDateTime& to);

// UTF-8 with a byte-order mark (so that spreadsheets take the Cyrillic for UTF-8), fields
// separated by ";" (the list separator of Russian-language spreadsheets), every field quoted,
// CRLF line ends; a header line, then one line per row in the report's order.
QByteArray ReportCsv(const Report& report);

// One HTML page without scripts or external resources: the header fields, then the rows with
// the failed ones first; a print style sheet.
QByteArray ReportHtml(const Report& report);

}  // namespace dln7w
