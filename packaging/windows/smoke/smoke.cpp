// A small Qt Widgets window for checking the static Windows build under Wine.
//   dln7w-smoke.exe [--quit-after MS] [--grab FILE.png] [--info]
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

// Builds one window of common widgets with Latin and Cyrillic text in the default and the fixed
// font, so that missing plugins or glyphs show at a glance. The options are read first, the window
// is filled and shown, then the details are printed if asked for. With --quit-after a timer ends
// the event loop, after saving a picture if --grab named a file; otherwise the program runs until
// the window is closed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dln7w-smoke"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after this many milliseconds."),
                                 QStringLiteral("ms"));
    QCommandLineOption grab(QStringLiteral("grab"),
                            QStringLiteral("Save the window as PNG just before quitting."),
                            QStringLiteral("file"));
    QCommandLineOption info(QStringLiteral("info"),
                            QStringLiteral("Print Qt version, platform, style and font."));
    parser.addOptions({quitAfter, grab, info});
    // Ends the process itself on --help or an unknown option, so no window appears then.
    parser.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("dln7w smoke"));
    // The layout belongs to the window, and widgets added to it become the window's children,
    // which frees everything created with new below.
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("Qt %1 on %2, style %3")
                                 .arg(QString::fromLatin1(qVersion()),
                                      QGuiApplication::platformName(),
                                      app.style()->name()));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Кириллица: проверка шрифта — Ёё Жж Щщ")));
    auto *edit = new QLineEdit(QStringLiteral("COM5 19200 8N1"));
    layout->addWidget(edit);
    auto *ports = new QComboBox;
    ports->addItems({QStringLiteral("COM1"), QStringLiteral("COM5"), QStringLiteral("COM241")});
    ports->setCurrentIndex(1);
    layout->addWidget(ports);
    auto *log = new QPlainTextEdit;
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->setPlainText(QStringLiteral("> 02 31 41 03\n< 06\nФиксированный шрифт: 0123456789"));
    layout->addWidget(log);
    layout->addWidget(new QPushButton(QStringLiteral("Открыть / Open")));
    window.resize(480, 320);
    window.move(20, 20);
    window.show();

    if (parser.isSet(info)) {
        std::printf("qt %s\nplatform %s\nstyle %s\nfont %s\nfixed font %s\n", qVersion(),
                    qPrintable(QGuiApplication::platformName()), qPrintable(app.style()->name()),
                    qPrintable(QApplication::font().family()),
                    qPrintable(log->font().family()));
        // Output to a pipe or file is buffered; flushing makes the details readable while the
        // window is still open.
        std::fflush(stdout);
    }

    if (parser.isSet(quitAfter)) {
        // Text that is not a number gives 0, so the timer fires as soon as the event loop runs.
        const int ms = parser.value(quitAfter).toInt();
        const QString file = parser.value(grab);
        // The file name is captured by value because this block ends before the timer fires; the
        // window lives until exec returns, so a reference is enough.
        QTimer::singleShot(ms, &app, [&window, file] {
            if (!file.isEmpty()) {
                const bool saved = window.grab().save(file, "PNG");
                std::printf("grab %s: %s\n", qPrintable(file), saved ? "saved" : "FAILED");
                std::fflush(stdout);
            }
            QApplication::quit();
        });
    }
    return app.exec();
}
