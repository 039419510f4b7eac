#pragma once
// What the commissioning dialogs share: their window set-up, asking where to save a report,
// opening a report with the desktop's viewer, and keys that work on any keyboard layout.

#include <functional>

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QString>

#include "commissioning/ReportArchive.h"

class QDialog;
class QObject;
class QWidget;

namespace dln7w {

// Opens a file with a program of the desktop; `failed` runs (at once or within seconds) when
// there is none, it did not start, or it gave up.
using FileOpener = std::function<void(const QString& path, const std::function<void()>& failed)>;
// Hands a line to the console's log.
using LogLine = std::function<void(const QString& message)>;

// The console's form font and a dialog frame without minimise and maximise boxes.
void SetUpCommissioningDialog(QDialog& dialog);

// Asks where to write a report titled `title`, begun at `started` ("" when the operator
// cancels).
QString AskReportPath(QWidget* parent, const QString& title, const QDateTime& started);

// "Отчёт сохранён: …" or "Отчёт не сохранён: …".
QString SaveAsText(const SavedReport& saved);

// Draws `label`'s text as a refusal (dark red), or again as plain text.
void ShowAsRefusal(QWidget& label, bool refusal = true);

// The desktop's program for `path`, as FileOpener. What waits for its verdict belongs to
// `owner`: gone with it, the verdict is no longer told.
void OpenWithDesktop(const QString& path, QObject* owner, const std::function<void()>& failed);

// The key of a Latin letter and the key at its place on a Russian (ЙЦУКЕН) layout, so that a
// one-letter shortcut works whichever layout is on: 'N' and 'Т', 'R' and 'К'.
QList<QKeySequence> LetterKeys(char latin);

}  // namespace dln7w
