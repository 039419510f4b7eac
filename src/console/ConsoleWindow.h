#pragma once
// The program's top-level window: the menu bar, and below it the main window as its client
// area, placed and sized exactly as it is on its own.

#include <QMainWindow>

namespace dln7w {

class ConsoleMenus;
class ConsoleSession;
class ExchangeFeed;
class ExchangeWindow;
class MainWindow;

// Thread safety: owner (user-interface) thread only.
class ConsoleWindow final : public QMainWindow {
    Q_OBJECT

  public:
    // The session outlives the window.
    explicit ConsoleWindow(ConsoleSession& session, QWidget* parent = nullptr);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    MainWindow& Client() { return *client_; }
    // "Окно обмена": made when first asked for; its rows, from the start of the run, are kept
    // by the feed made with this window.
    ExchangeWindow& Exchange();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    MainWindow* client_ = nullptr;
    ExchangeFeed* feed_ = nullptr;
    ExchangeWindow* exchange_ = nullptr;
    ConsoleMenus* menus_ = nullptr;
};

}  // namespace dln7w
