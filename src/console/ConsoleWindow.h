#pragma once
// The program's top-level window: the menu bar, and below it the main window as its client
// area, placed and sized exactly as it is on its own.

#include <QMainWindow>

namespace dln7w {

class ConsoleMenus;
class ConsoleSession;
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

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    MainWindow* client_ = nullptr;
    ConsoleMenus* menus_ = nullptr;
};

}  // namespace dln7w
