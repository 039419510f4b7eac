#pragma once
// The menu bar above the client area: the journal, the commissioning assistants and what the
// program is. The client area below it is left exactly as it is.

#include <functional>

#include <QObject>
#include <QPointer>

class QAction;
class QDialog;
class QMenuBar;
class QWidget;

namespace dln7w {

class Commissioning;
class ConsoleSession;

// What the menus ask of the window they sit in.
struct WindowActions {
    std::function<void()> SaveJournal;
    std::function<void()> ShowExchange;  // the exchange window
};

// The menus and the dialogs they open; the jobs behind the dialogs belong to the session.
// Thread safety: owner (user-interface) thread only.
class ConsoleMenus final : public QObject {
    Q_OBJECT

  public:
    // The session and the window outlive the menus; `bar` belongs to the window.
    ConsoleMenus(QMenuBar& bar, ConsoleSession& session, QWidget& window, WindowActions actions);
    ~ConsoleMenus() override;
    ConsoleMenus(const ConsoleMenus&) = delete;
    ConsoleMenus& operator=(const ConsoleMenus&) = delete;

    // The tooltip of an item that waits for a connection.
    static const char* NeedsConnectionText();

  private:
    void CreateFileMenu(QMenuBar& bar);
    void CreateCommissioningMenu(QMenuBar& bar);
    void CreateViewMenu(QMenuBar& bar);
    void CreateHelpMenu(QMenuBar& bar);
    // Items that need a connection follow it.
    void StateChanged();
    void OpenAddressAssistant();
    void OpenPanelCheck();
    void OpenReports();
    // Opens files with the desktop's programs, their failures told in the log.
    std::function<void(const QString&, const std::function<void()>&)> Opener();
    QString JournalFolderPath() const;
    void OpenJournalFolder();
    void ShowAbout();
    // Shows `dialog` window-modal (the exchange window stays usable) and keeps it as `slot`.
    void Present(QDialog* dialog, QPointer<QDialog>& slot);
    void Log(const QString& message);

    ConsoleSession& session_;
    Commissioning& jobs_;
    QWidget& window_;
    WindowActions actions_;
    QPointer<QDialog> addressDialog_;
    QPointer<QDialog> checkDialog_;
    QPointer<QDialog> reportsDialog_;
    QAction* assignAddresses_ = nullptr;
    QAction* checkPanel_ = nullptr;
};

}  // namespace dln7w
