// Renders the main window offscreen to PNG files, to look at the layout: disconnected, and
// connected to a pseudo-terminal with a few log lines and the load test running; the
// load-test dialog; and the exchange window during the load test, its frames echoed back.
//
//   dln7w-render-console <output folder>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include "console/ConsoleWindow.h"
#include "console/ExchangeWindow.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "forms/FormWidgets.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "protocol/CommandFrame.h"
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

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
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
    folder.Register(pty);  // listed by the start's scan
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::ConsoleWindow window(session);
    dln7w::ExchangeWindow& exchange = window.Exchange();
    if (!dln7w::test::ShowStarted(window))
        return EXIT_FAILURE;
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
    QElapsedTimer waited;
    waited.start();
    while (log->document()->blockCount() < 4 && waited.elapsed() < 3000) Pump(20);
    session.ApplyLoadTest({true, 1000, 3, 0, 88});
    ok = Save(window, out.filePath(QStringLiteral("fmMain-connected.png"))) && ok;
    dln7w::LoadTestDialog dialog(&window.Client());
    dialog.Load(session.CurrentLoadTestSettings());
    dialog.show();
    ok = Save(dialog, out.filePath(QStringLiteral("fmTest.png"))) && ok;
    dialog.close();

    // A second of the load test at its pace, every frame echoed as a panel with --echo would.
    // A slower pause than the default's 3 ms, so that the rows shown take in more than frames.
    session.ApplyLoadTest({true, 100, 15, 0, 88});
    exchange.ShowAndRaise();
    exchange.findChild<QLineEdit*>(QStringLiteral("edSearch"))->setText(QStringLiteral("зелёный"));
    // The far end echoes frame by frame, each its own read, while the window runs as usual;
    // then a frame split over two reads, noise, and a frame with a wrong checksum.
    std::thread panel([&pty] {
        QElapsedTimer running;
        running.start();
        const auto echoFor = [&](qint64 until) {
            while (running.elapsed() < until) {
                const std::vector<uint8_t> bytes = pty.ReadFor(std::chrono::milliseconds(2));
                for (std::size_t at = 0; at + 5 <= bytes.size(); at += 5) {
                    pty.Write({bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 5)});
                    QThread::msleep(2);
                }
            }
        };
        echoFor(1000);
        for (const std::vector<uint8_t>& part : {std::vector<uint8_t>{0x6E, 0x05, 0x01},
                                                 {0x2F, 0x5D, 0x11, 0x22},
                                                 {0x6E, 0x05, 0x01, 0x2F, 0x5E}}) {
            pty.Write(part);
            echoFor(running.elapsed() + 6);
        }
        echoFor(running.elapsed() + 20);
    });
    Pump(1100);
    panel.join();
    session.FlushLog();
    ok = Save(exchange, out.filePath(QStringLiteral("exchangeWindow.png"))) && ok;
    session.StopLoadTest();

    // A long block in one read: rows of at most 64 bytes, a frame cut between two of them.
    dln7w::ExchangeWindow rows(1000);
    std::vector<uint8_t> block(140, 0xA5);
    const dln7w::CommandFrame frame = dln7w::BuildFrame(7, dln7w::CmdDisplayRed, 12);
    std::copy(frame.begin(), frame.end(), block.begin() + 62);
    rows.Take({dln7w::BytesEntry(dln7w::EntryKind::Sent, frame.data(), frame.size()),
               dln7w::BytesEntry(dln7w::EntryKind::Received, block.data(), block.size())},
              0);
    rows.resize(920, 200);
    rows.show();
    ok = Save(rows, out.filePath(QStringLiteral("exchangeWindow-long-block.png"))) && ok;
    window.close();
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
