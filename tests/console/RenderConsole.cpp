// Renders the main window offscreen to PNG files, to look at the layout: disconnected, and
// connected to a pseudo-terminal with a few log lines.
//
//   dln7w-render-console <output folder>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/ConsoleState.h"
#include "console/LogView.h"
#include "console/TfmMain.h"
#include "support/Pty.h"

namespace {

bool Save(dln7w::TfmMain& window, const QString& path) {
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
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    dln7w::test::PtyPair pty;
    dln7w::PortNumber = folder.Register(pty);

    dln7w::TfmMain window;
    window.show();
    bool ok = Save(window, out.filePath(QStringLiteral("fmMain-disconnected.png")));

    window.btnConnect->click();
    window.btnDisplayGreen->click();
    window.btnDraw88->click();
    pty.Write({0x6E, 0xFF, 0x01, 0x2F, 0x63});
    for (int i = 0; i < 50 && window.mLog->document()->blockCount() < 4; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ok = Save(window, out.filePath(QStringLiteral("fmMain-connected.png"))) && ok;
    window.close();
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
