#include "console/ConsoleWindow.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include "console/ConsoleMenus.h"
#include "console/MainWindow.h"

namespace dln7w {

ConsoleWindow::ConsoleWindow(ConsoleSession& session, QWidget* parent)
    : QMainWindow(parent), client_(new MainWindow(session)) {
    setObjectName(QStringLiteral("consoleWindow"));
    setWindowTitle(client_->windowTitle());
    setWindowFlags(client_->windowFlags());
    setFont(client_->font());
    // Becomes a child here: its own window flags go, its size and places stay.
    setCentralWidget(client_);
    menus_ =
        new ConsoleMenus(*menuBar(), session, *this,
                         {[this] { client_->SaveJournal(); },
                          {},
                          [this](uint8_t from, uint8_t to) { client_->FollowPanel(from, to); }});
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
