#pragma once
// CSV as spreadsheets write and read it: quoted cells, lines ending in CR LF, a cell that a
// spreadsheet would take for a formula kept as text, and no control character raw; and the
// reading of such files, whatever encoding the program that wrote them chose.

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dln7w {

// One line of quoted cells separated by `separator`, CR LF included.
QString CsvLine(const QStringList& cells, QChar separator = u';');

// A CSV text as the reports are written: UTF-16 (little-endian) after its byte order mark, the
// form a spreadsheet takes for Unicode text in any language setting.
QByteArray ReportCsvBytes(const QString& text);

// The text of a CSV file: UTF-8 or UTF-16 after a byte order mark, UTF-8 without one when the
// bytes are valid UTF-8, otherwise Windows-1251 (what a Russian-language spreadsheet writes).
QString CsvFileText(const QByteArray& bytes);

// The separator of a CSV text whose first line names its columns: of tab, ';' and ',' the one
// that splits that line into the most cells (a tab before a tie).
QChar CsvSeparatorOf(const QString& text);

// One row of a CSV text and the line of the text it begins on (1 for the first).
struct CsvRow {
    int Line = 0;
    QStringList Cells;
};

// The rows of `text`: a cell in double quotes may hold the separator, line breaks and doubled
// quotes; blanks around a cell are its own. Rows with nothing but blanks are left out. A cell
// that CsvLine kept from reading as a formula comes back as it was given.
std::vector<CsvRow> CsvRows(const QString& text, QChar separator);

}  // namespace dln7w
