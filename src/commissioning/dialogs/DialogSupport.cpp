/*
 * Gives the commissioning dialogs their window frame, report file prompt, refusal colour, save
 * message, file opening and letter shortcuts. The functions are independent and keep no state
 * between calls. OpenWithDesktop is the one whose work can outlast its call: it may start a
 * process that reports a failure later and then deletes itself.
 */
#include "commissioning/dialogs/DialogSupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include <array>

#include "forms/FormWidgets.h"
#include "platform/Desktop.h"

namespace dln7w {

void SetUpCommissioningDialog(QDialog& dialog) {
    // CustomizeWindowHint turns off the default frame hints, so just those named here remain.
    // Changing the flags hides a visible window, so this belongs before the dialog is shown.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFont(FormFont());
}

QString AskReportPath(QWidget* parent, const QString& title, const QDateTime& started) {
    const QString name = title + QStringLiteral(" ") +
                         started.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) +
                         QStringLiteral(".html");
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить отчёт как"),
                                        QDir::home().filePath(name),
                                        QStringLiteral("Страница HTML (*.html)"));
}

// Starting from the parent's palette each time is what lets a call with false remove the red of an
// earlier call.
void ShowAsRefusal(QWidget& label, bool refusal) {
    // A palette, not a style sheet: the label keeps the form's font.
    QPalette palette =
        label.parentWidget() != nullptr ? label.parentWidget()->palette() : label.palette();
    if (refusal)
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    label.setPalette(palette);
}

QString SaveAsText(const SavedReport& saved) {
    return saved.Saved ? QStringLiteral("Отчёт сохранён: ") + saved.HtmlPath
                       : QStringLiteral("Отчёт не сохранён: ") + saved.Error;
}

void OpenWithDesktop(const QString& path, QObject* owner, const std::function<void()>& failed) {
    const std::vector<std::string> command = DesktopOpenCommand(path.toStdString());
    if (command.empty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && failed)
            failed();
        return;
    }
    auto* process = new QProcess(owner);
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    process->setProgram(QString::fromStdString(command.front()));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // An owner on its way out ends the wait; its verdict is no one's to hear then.
    const QPointer<QObject> alive(owner);
    // `failed` is copied because the caller's reference may be gone by the time the process ends.
    const auto tell = [alive, failed] {
        if (alive && failed)
            failed();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int code, QProcess::ExitStatus status) {
                         if (code != 0 || status != QProcess::NormalExit)
                             tell();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell](QProcess::ProcessError error) {
                         // A process that failed to start never emits finished, so this branch
                         // must both tell the failure and delete the process; the other errors are
                         // left to finished, which keeps the verdict to one call.
                         if (error != QProcess::FailedToStart)
                             return;  // a crash or kill is told by finished
                         tell();
                         process->deleteLater();
                     });
    process->start();
}

// The offset from 'A' picks both keys: 'N' is 13, which gives Key_N and Russian[13], 'Т'. Anything
// but a capital A to Z gives an empty list; 'n' would be 45.
QList<QKeySequence> LetterKeys(char latin) {
    // ЙЦУКЕН: the Cyrillic letter on each Latin key, A..Z.
    static constexpr std::array<char16_t, 26> Russian{
        u'Ф', u'И', u'С', u'В', u'У', u'А', u'П', u'Р', u'Ш', u'О', u'Л', u'Д', u'Ь',
        u'Т', u'Щ', u'З', u'Й', u'К', u'Ы', u'Е', u'Г', u'М', u'Ц', u'Ч', u'Н', u'Я'};
    const int index = latin - 'A';
    if (index < 0 || index >= static_cast<int>(Russian.size()))
        return {};
    // Qt names a letter key by its capital letter, whatever the layout.
    return {QKeySequence(Qt::Key_A + index),
            QKeySequence(static_cast<int>(Russian[static_cast<std::size_t>(index)]))};
}

}  // namespace dln7w
