#pragma once
// Text that an operator typed, a plan or a system gave, as a report may hold it.

#include <QString>

namespace dln7w {

// `text` with every character that could steer a terminal, a viewer or a spreadsheet, or
// reorder the text around it, replaced by '?' as the console's log shows such characters:
// the C0 controls but the line break, DEL, the C1 controls, the bidirectional embeddings,
// overrides and isolates (U+202A..U+202E, U+2066..U+2069), and halves of surrogate pairs
// standing alone.
QString ReportText(const QString& text);

}  // namespace dln7w
