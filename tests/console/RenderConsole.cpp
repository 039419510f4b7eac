// Renders the main window offscreen to PNG files, to look at the layout: disconnected, and
// connected to a pseudo-terminal with a few log lines and the load test running; and the
// load-test dialog.
//
//   dln7w-render-console <output folder>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/ConsoleWindow.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "loadtest/FormWidgets.h"
#include "loadtest/LoadTestDialog.h"
#include "session/ConsoleSession.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"

namespace {

bool Save(QWidget& window, const QString& path) {
    QApplication::processEvents();
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dln7w::test::TempVirtualFolder folder;  // before Qt reads XDG_RUNTIME_DIR
    QApplication app(argc, argv);
    dln7w::UseClassicGroupBoxes();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    dln7w::test::PtyPair pty;
    folder.Register(pty);  // listed by the show event's scan
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::ConsoleWindow window(session);
    window.show();
    bool ok = Save(window, out.filePath(QStringLiteral("fmMain-disconnected.png")));
    if (auto* menu = window.findChild<QMenu*>(QStringLiteral("menuCommissioning"))) {
        menu->popup(window.mapToGlobal(QPoint(40, 20)));
        ok = Save(*menu, out.filePath(QStringLiteral("menu-commissioning.png"))) && ok;
        menu->close();
    }

    for (const char* button : {"btnConnect", "btnDisplayGreen", "btnDraw88"})
        window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    pty.Write({0x6E, 0xFF, 0x01, 0x2F, 0x63});
    const auto* log = window.findChild<dln7w::LogView*>(QStringLiteral("mLog"));
    for (int i = 0; i < 50 && log->document()->blockCount() < 4; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    session.ApplyLoadTest({true, 1000, 3, 0, 88});
    ok = Save(window, out.filePath(QStringLiteral("fmMain-connected.png"))) && ok;
    dln7w::LoadTestDialog dialog(&window.Client());
    dialog.Load(session.CurrentLoadTestSettings());
    dialog.show();
    ok = Save(dialog, out.filePath(QStringLiteral("fmTest.png"))) && ok;
    dialog.close();
    window.close();
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
