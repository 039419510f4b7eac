// dln7w-console: the operator console for the ДЛН-7W display panel.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/ConsoleWindow.h"
#include "console/MainWindow.h"
#include "console/QtTranslation.h"
#include "discovery/VendorDevices.h"
#include "forms/FormWidgets.h"
#include "platform/Desktop.h"
#include "platform/FontWarmup.h"
#include "platform/PortNames.h"
#include "platform/StopSignals.h"
#include "session/ConsoleSession.h"

namespace {

constexpr int ExitNoDisplay = 1;
constexpr int ExitUsage = 2;

const char* const NoDisplayMessage =
    "dln7w-console: нет графического дисплея / no usable graphical display "
    "(try: xvfb-run -a dln7w-console)\n";

// Qt's messages while the application object is made: held back, so that a display that is
// set but dead, or a platform plugin that cannot start, ends in one line of ours instead of
// Qt's explanations and an abort.
QStringList& StartupMessages() {
    static QStringList messages;
    return messages;
}

void WhileStarting(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    if (type != QtFatalMsg) {
        StartupMessages() << text;
        return;
    }
    std::fputs(NoDisplayMessage, stderr);
    std::_Exit(ExitNoDisplay);
}

// Qt's own command-line options, which QApplication takes out of argv when it is made; the
// parser below runs before that and must pass them by.
// `platformGiven` tells whether -platform was among them (a display choice like
// QT_QPA_PLATFORM).
QStringList WithoutQtOptions(const QStringList& arguments, bool& platformGiven) {
    static const QStringList withValue = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("session"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("name"),
                                          QStringLiteral("title"),
                                          QStringLiteral("visual"),
                                          QStringLiteral("qmljsdebugger")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString name = argument;
        if (i == 0 || !name.startsWith(QLatin1Char('-')) || name == QStringLiteral("--")) {
            kept << argument;
            continue;
        }
        name.remove(0, name.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.left(equals) == QStringLiteral("platform"))
            platformGiven = true;
        if (equals >= 0 && withValue.contains(name.left(equals)))
            continue;
        if (withValue.contains(name)) {
            ++i;  // and its value
            continue;
        }
        if (!flags.contains(name))
            kept << argument;
    }
    return kept;
}

struct Options {
    bool quitAfterShow = false;
    QString portRoot;
    bool platformGiven = false;
};

// --help and --version answer and end the program here; unknown options end it with status 2.
Options ParseCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    bool platformGiven = false;
    arguments = WithoutQtOptions(arguments, platformGiven);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Тест ДЛН-7W: test console for DLN-7W seven-segment display panels on a serial line."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption quit(
        QStringLiteral("quit-after-show"),
        QStringLiteral("Show the window once, then close it (installation checks)."));
    const QCommandLineOption roots(
        QStringLiteral("port-root"),
        QStringLiteral("Look for devices in DIR/dev, DIR/sys and DIR/consoles instead of the "
                       "system's (tests)."),
        QStringLiteral("DIR"));
    parser.addOption(quit);
    parser.addOption(roots);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "dln7w-console: %s\nTry 'dln7w-console --help'.\n",
                     qPrintable(parser.errorText()));
        std::exit(ExitUsage);
    }
    if (parser.isSet(help)) {
        // No application object yet, so Qt does not know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("dln7w-console"));
        std::fputs(qPrintable(text), stdout);
        std::exit(EXIT_SUCCESS);
    }
    if (parser.isSet(version)) {
        std::printf("dln7w-console %s\n", qPrintable(dln7w::ProgramVersionText()));
        std::exit(EXIT_SUCCESS);
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "dln7w-console: unexpected argument '%s'\nTry 'dln7w-console --help'.\n",
                     qPrintable(parser.positionalArguments().first()));
        std::exit(ExitUsage);
    }
    return {parser.isSet(quit), parser.value(roots), platformGiven};
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread starts: a log bounded in lines stays bounded in memory for hours.
    dln7w::KeepLargeBlocksOutOfTheHeap();
    const Options options = ParseCommandLine(argc, argv);
    if (!options.platformGiven && !dln7w::HasGraphicalDisplay()) {
        std::fputs(NoDisplayMessage, stderr);
        return ExitNoDisplay;
    }
    const dln7w::PortRoots roots = options.portRoot.isEmpty()
                                       ? dln7w::SystemPortRoots()
                                       : dln7w::PortRootsUnder(options.portRoot.toStdString());
    // Before any thread starts: interrupt, terminate and hang-up close the window as the
    // operator would (load test stopped, port released, journal written).
    dln7w::StopSignals stopSignals;
    // Read while the application connects to its display, with the signals above blocked.
    dln7w::FontWarmup fonts;
    // The USB-serial vendor library, when installed, lives as long as the program.
    const dln7w::VendorDevices vendorDevices;
    const QtMessageHandler previous = qInstallMessageHandler(WhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    fonts.Wait();
    for (const QString& message : StartupMessages())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    dln7w::InstallQtRussianTranslation(app);
    dln7w::UseClassicGroupBoxes();
    dln7w::UseInterfaceFont();  // after the style, which takes the theme's fonts again
    // The program's identity (WM_CLASS, Wayland app id) matches its desktop entry. The
    // application title "Тест ДЛН-7W \"Тарвис\"" is what the taskbar shows through the main
    // window's caption; it is not set as Qt's display name, which X11 and Wayland would append
    // to every caption.
    QApplication::setApplicationName(QStringLiteral("dln7w-console"));
    QApplication::setApplicationVersion(dln7w::ProgramVersionText());
    QGuiApplication::setDesktopFileName(QStringLiteral("dln7w-console"));
    dln7w::SessionSetup setup;
    setup.Vendor = &vendorDevices;
    dln7w::ConsoleSession session(roots, setup);
    dln7w::ConsoleWindow window(session);
    window.show();
    // Looking the icon up in the icon themes takes as long as building half the window; the
    // first frame does without it.
    QTimer::singleShot(0, &window, [] {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("dln7w-console")));
    });
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stopSignals.Fd() >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(stopSignals.Fd(), QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&] {
            if (stopSignals.Take() != 0)
                window.close();
        });
    }
    // Closed once it has drawn its first frame and its session has started.
    if (options.quitAfterShow) {
        QObject::connect(
            &window.Client(), &dln7w::MainWindow::SessionStarted, &window,
            [&window] { window.close(); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
