#pragma once
// What the commissioning dialogs share: their window set-up, asking where to save a report,
// and opening a report with the desktop's viewer.

#include <QString>

#include "commissioning/Report.h"
#include "commissioning/ReportArchive.h"

class QDialog;
class QWidget;

namespace dln7w {

// The console's form font and a dialog frame without minimise and maximise boxes.
void SetUpCommissioningDialog(QDialog& dialog);

// Asks where to write `report` ("" when the operator cancels).
QString AskReportPath(QWidget* parent, const Report& report);

// "Отчёт сохранён: …" or "Отчёт не сохранён: …".
QString SaveAsText(const SavedReport& saved);

// Opens `path` with the desktop's program for it; false when there is none or it failed to
// start.
bool OpenWithDesktop(const QString& path);

}  // namespace dln7w
