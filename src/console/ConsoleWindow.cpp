#include "console/ConsoleWindow.h"

#include <utility>

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include "console/ConsoleMenus.h"
#include "console/ExchangeFeed.h"
#include "console/ExchangeWindow.h"
#include "console/MainWindow.h"
#include "session/ConsoleSession.h"

namespace dln7w {

ConsoleWindow::ConsoleWindow(ConsoleSession& session, QWidget* parent)
    : QMainWindow(parent), client_(new MainWindow(session)) {
    setObjectName(QStringLiteral("consoleWindow"));
    // A fixed window with its system menu and a close box, but no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(ApplicationTitle() + QLatin1Char('[') + ProgramVersionText() + QLatin1Char(']'));
    setFont(client_->font());
    setCentralWidget(client_);
    feed_ = new ExchangeFeed(session.Log(), this);
    connect(client_, &MainWindow::ExchangeRequested, this, [this] { Exchange().ShowAndRaise(); });
    WindowActions actions;
    actions.SaveJournal = [this] { client_->SaveJournal(); };
    actions.ShowExchange = [this] { Exchange().ShowAndRaise(); };
    menus_ = new ConsoleMenus(*menuBar(), session, *this, std::move(actions));
    // As fixed as the client area below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QRect(QPoint(), sizeHint()).center());
}

ConsoleWindow::~ConsoleWindow() = default;

ExchangeWindow& ConsoleWindow::Exchange() {
    // A top-level window of its own that closes with this one.
    if (exchange_ == nullptr)
        exchange_ = new ExchangeWindow(*feed_, this);
    return *exchange_;
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // The client ends the session's work (load test, port, journal) as on its own.
    client_->close();
    event->accept();
}

}  // namespace dln7w
