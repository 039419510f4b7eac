#include "console/ConsoleWindow.h"

#include <utility>

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include "console/ConsoleMenus.h"
#include "console/ExchangeWindow.h"
#include "console/MainWindow.h"
#include "session/ConsoleSession.h"

namespace dln7w {

ConsoleWindow::ConsoleWindow(ConsoleSession& session, QWidget* parent)
    : QMainWindow(parent), client_(new MainWindow(session)) {
    setObjectName(QStringLiteral("consoleWindow"));
    setWindowTitle(client_->windowTitle());
    setWindowFlags(client_->windowFlags());
    setFont(client_->font());
    // Becomes a child here: its own window flags go, its size and places stay.
    setCentralWidget(client_);
    // A top-level window of its own that closes with this one.
    exchange_ = new ExchangeWindow(session.Log(), this);
    connect(client_, &MainWindow::ExchangeRequested, exchange_, &ExchangeWindow::ShowAndRaise);
    WindowActions actions;
    actions.SaveJournal = [this] { client_->SaveJournal(); };
    actions.ShowExchange = [this] { exchange_->ShowAndRaise(); };
    menus_ = new ConsoleMenus(*menuBar(), session, *this, std::move(actions));
    // As fixed as the client area below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QRect(QPoint(), sizeHint()).center());
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // The client ends the session's work (load test, port, journal) as on its own.
    client_->close();
    event->accept();
}

}  // namespace dln7w
