/*
 * Builds the window's menus and carries out their commands, from closing the window to opening the
 * commissioning dialogs and the journal folder. Address assignment and the panel check follow the
 * session's connection through StateChanged, while the reports stay available without one. Each
 * dialog goes through Present, which notes it in a QPointer slot: while the slot is filled, the
 * command raises that dialog, and once the dialog is deleted the slot empties itself. Opening
 * files and folders is left to OpenWithDesktop, which reports failure through a callback.
 */
#include "console/ConsoleMenus.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

#include "commissioning/Commissioning.h"
#include "commissioning/dialogs/AddressAssistantDialog.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "commissioning/dialogs/PanelCheckDialog.h"
#include "commissioning/dialogs/ReportsDialog.h"
#include "console/MainWindow.h"
#include "platform/JournalFolder.h"
#include "session/ConsoleSession.h"

namespace dln7w {

namespace {

QAction* AddItem(QMenu& menu, const char* objectName, const QString& text) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

// For text shown to the user only: on Windows "C:/a" becomes "C:\a", elsewhere the path stays as
// it is.
QString NativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

// The Cyrillic text is handed out as bytes that StateChanged decodes as UTF-8; another caller must
// do the same, as fromLatin1 would garble it.
const char* ConsoleMenus::NeedsConnectionText() {
    return "Сначала подключитесь к табло";
}

// The window is the QObject parent and so owns the menus. The session and its jobs are held by
// reference and must outlive them.
ConsoleMenus::ConsoleMenus(QMenuBar& bar, ConsoleSession& session, QWidget& window,
                           WindowActions actions)
    : QObject(&window),
      session_(session),
      jobs_(session.CommissioningJobs()),
      window_(window),
      actions_(std::move(actions)) {
    connect(&session_, &ConsoleSession::StateChanged, this, &ConsoleMenus::StateChanged);
    CreateFileMenu(bar);
    CreateCommissioningMenu(bar);
    CreateViewMenu(bar);
    CreateHelpMenu(bar);
    // Must follow CreateCommissioningMenu, which sets the two actions used here. It gives them
    // their first state, as StateChanged is otherwise run only when the session signals a change.
    StateChanged();
}

ConsoleMenus::~ConsoleMenus() {
    // A dialog still open ends its work now, while the window it reports to is there.
    delete addressDialog_;
    // A closed and deleted dialog has left its QPointer null, and deleting null does nothing.
    // Deleting an open one also takes it off the window's list of children, so the window does not
    // delete it again.
    delete checkDialog_;
    delete reportsDialog_;
}

void ConsoleMenus::CreateFileMenu(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(QStringLiteral("&Файл"));
    menu->setObjectName(QStringLiteral("menuFile"));
    QAction* save = AddItem(*menu, "actSaveJournalCopy", QStringLiteral("Сохранить журнал &как…"));
    connect(save, &QAction::triggered, this, [this] {
        // The window may leave an action unset; calling an empty std::function would throw, so the
        // item then does nothing.
        if (actions_.SaveJournal)
            actions_.SaveJournal();
    });
    QAction* folder =
        AddItem(*menu, "actOpenJournalFolder", QStringLiteral("&Открыть папку журнала"));
    connect(folder, &QAction::triggered, this, &ConsoleMenus::OpenJournalFolder);
    menu->addSeparator();
    QAction* quit = AddItem(*menu, "actQuit", QStringLiteral("&Выход"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Goes through the window's own close, so whatever the window does or refuses on closing
    // applies here too.
    connect(quit, &QAction::triggered, &window_, &QWidget::close);
}

void ConsoleMenus::CreateCommissioningMenu(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(QStringLiteral("&Наладка"));
    menu->setObjectName(QStringLiteral("menuCommissioning"));
    // A disabled item says why in its tooltip.
    menu->setToolTipsVisible(true);
    assignAddresses_ = AddItem(*menu, "actAssignAddresses", QStringLiteral("&Назначение адресов…"));
    connect(assignAddresses_, &QAction::triggered, this, &ConsoleMenus::OpenAddressAssistant);
    checkPanel_ = AddItem(*menu, "actCheckPanel", QStringLiteral("&Проверка табло…"));
    connect(checkPanel_, &QAction::triggered, this, &ConsoleMenus::OpenPanelCheck);
    menu->addSeparator();
    // Kept in a local because StateChanged never disables it: saved reports can be read without a
    // connection.
    QAction* reports = AddItem(*menu, "actReports", QStringLiteral("&Отчёты…"));
    connect(reports, &QAction::triggered, this, &ConsoleMenus::OpenReports);
}

void ConsoleMenus::CreateViewMenu(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(QStringLiteral("&Вид"));
    menu->setObjectName(QStringLiteral("menuView"));
    QAction* exchange = AddItem(*menu, "actExchangeWindow", QStringLiteral("&Окно обмена"));
    exchange->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(exchange, &QAction::triggered, this, [this] {
        if (actions_.ShowExchange)
            actions_.ShowExchange();
    });
}

void ConsoleMenus::CreateHelpMenu(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(QStringLiteral("&Справка"));
    menu->setObjectName(QStringLiteral("menuHelp"));
    QAction* about = AddItem(*menu, "actAbout", QStringLiteral("&О программе…"));
    connect(about, &QAction::triggered, this, &ConsoleMenus::ShowAbout);
}

void ConsoleMenus::StateChanged() {
    const bool connected = session_.Connected();
    const QString tip = connected ? QString() : QString::fromUtf8(NeedsConnectionText());
    for (QAction* action : {assignAddresses_, checkPanel_}) {
        action->setEnabled(connected);
        // An empty tip would not clear the old one usefully, so a connected item gets its own text
        // without the mnemonic mark: "&Проверка табло…" gives "Проверка табло…". The text is a
        // copy, and the menu keeps its mnemonic.
        action->setToolTip(tip.isEmpty() ? action->text().remove(QLatin1Char('&')) : tip);
    }
}

// Takes a dialog made with new and returns at once, as open does not wait for the answer.
// Finishing the dialog schedules its deletion, and that deletion empties the slot; a dialog on the
// stack would be deleted wrongly.
void ConsoleMenus::Present(QDialog* dialog, QPointer<QDialog>& slot) {
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    slot = dialog;
    dialog->open();
}

void ConsoleMenus::OpenAddressAssistant() {
    if (addressDialog_) {
        addressDialog_->raise();
        return;
    }
    Present(new AddressAssistantDialog(jobs_.Addresses(), jobs_.Work(), &window_), addressDialog_);
}

// The dialog is a view over the check held by the jobs, so a second one would drive the same
// check; the slot keeps it to one at a time.
void ConsoleMenus::OpenPanelCheck() {
    if (checkDialog_) {
        checkDialog_->raise();
        return;
    }
    auto* dialog = new PanelCheckDialog(
        jobs_.Check(), jobs_.Work(), Opener(), [this](const QString& line) { Log(line); },
        &window_);
    Present(dialog, checkDialog_);
}

void ConsoleMenus::OpenReports() {
    if (reportsDialog_) {
        reportsDialog_->raise();
        return;
    }
    // ReportsDialog copies this log function into its failure callback, which may run after the
    // dialog is gone. It therefore captures the menus and nothing that belongs to the dialog.
    auto* dialog = new ReportsDialog(
        jobs_.Archive(), jobs_.Work(), Opener(), [this](const QString& line) { Log(line); },
        &window_);
    Present(dialog, reportsDialog_);
}

// The failure callback is passed on untouched, so the dialog that asked decides what to log and
// show.
FileOpener ConsoleMenus::Opener() {
    // The menus outlive the dialogs: a verdict that comes after a dialog closed is still told.
    return [this](const QString& path, const std::function<void()>& failed) {
        OpenWithDesktop(path, this, failed);
    };
}

QString ConsoleMenus::JournalFolderPath() const {
    // The folder the journal is written to now; before its first file, where it will be.
    const QString current = QString::fromStdString(session_.LogJournal().CurrentFile());
    // With a current file of "/a/b/x.log" the result is "/a/b"; the file name is dropped.
    return current.isEmpty() ? QString::fromStdString(DefaultJournalFolder())
                             : QFileInfo(current).absolutePath();
}

void ConsoleMenus::OpenJournalFolder() {
    const QString folder = JournalFolderPath();
    // The folder is captured by value, because the callback may run after this method has
    // returned.
    OpenWithDesktop(folder, this, [this, folder] {
        Log(QStringLiteral("Не удалось открыть папку журнала: ") + NativePath(folder));
    });
}

void ConsoleMenus::ShowAbout() {
    const QString journal = JournalFolderPath();
    // Folder names come from the environment: shown as they are, never as markup.
    QMessageBox box(QMessageBox::Information, QStringLiteral("О программе"),
                    QStringLiteral("%1\nВерсия %2\n\nЖурнал: %3\nОтчёты: %4")
                        .arg(ApplicationTitle(), ProgramVersionText(), NativePath(journal),
                             NativePath(jobs_.Archive().Folder())),
                    QMessageBox::Ok, &window_);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ConsoleMenus::Log(const QString& message) {
    session_.AddLog(message);
}

}  // namespace dln7w
