#include "commissioning/dialogs/DialogSupport.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include "forms/FormWidgets.h"

namespace dln7w {

void SetUpCommissioningDialog(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFont(FormFont());
}

QString AskReportPath(QWidget* parent, const Report& report) {
    const QString name = report.Title + QStringLiteral(" ") +
                         report.Started.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) +
                         QStringLiteral(".html");
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить отчёт как"),
                                        QDir::home().filePath(name),
                                        QStringLiteral("Страница HTML (*.html)"));
}

QString SaveAsText(const SavedReport& saved) {
    return saved.Saved ? QStringLiteral("Отчёт сохранён: ") + saved.HtmlPath
                       : QStringLiteral("Отчёт не сохранён: ") + saved.Error;
}

bool OpenWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace dln7w
