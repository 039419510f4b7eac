#pragma once
// CSV as spreadsheets read it: quoted cells separated by ';', lines ending in CR LF, a cell
// that a spreadsheet would take for a formula kept as text, and no control character raw.

#include <QString>
#include <QStringList>

namespace dln7w {

// One line of quoted cells, CR LF included.
QString CsvLine(const QStringList& cells);

}  // namespace dln7w
