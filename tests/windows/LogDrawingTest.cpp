// The log as Windows draws it. The window without ports holds exactly the one stamped line,
// and every character of that line leaves ink in the log's own font: a font that draws some
// glyph as nothing (at this size, without smoothing) shows the operator a text other than the
// one the log holds.

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;
using dln7w::LogView;
using dln7w::MainWindow;
using dln7w::test::IsolatedPortRoots;

namespace {

// Pixels that are not the white background after drawing `text` in `font`.
int Ink(const QFont& font, const QString& text) {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(8, 24, text);
    painter.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++ink;
        }
    }
    return ink;
}

}  // namespace

class LogDrawingTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void noPortsLineIsExact();
    void everyCharacterOfTheLineIsDrawn();

  private:
    QString LogText();

    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
};

void LogDrawingTest::init() {
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
}

void LogDrawingTest::cleanup() {
    w_.reset();
    session_.reset();
}

QString LogDrawingTest::LogText() {
    session_->FlushLog();
    return w_->findChild<LogView*>(QStringLiteral("mLog"))->toPlainText();
}

void LogDrawingTest::noPortsLineIsExact() {
    static const QRegularExpression line(QStringLiteral(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: Нет доступных COM-портов!$"));
    QTRY_VERIFY(!LogText().isEmpty());
    const QString text = LogText();
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
}

void LogDrawingTest::everyCharacterOfTheLineIsDrawn() {
    QTRY_VERIFY(!LogText().isEmpty());
    const QString text = LogText();
    const QFont font = w_->findChild<LogView*>(QStringLiteral("mLog"))->font();
    QString blank;
    for (const QChar c : text) {
        if (c.isSpace() || blank.contains(c))
            continue;
        if (Ink(font, QString(c)) == 0)
            blank += c;
    }
    QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("drawn as nothing in %1 %2 pt: \"%3\"")
                                             .arg(QFontInfo(font).family())
                                             .arg(QFontInfo(font).pointSize())
                                             .arg(blank)));
}

QTEST_MAIN(LogDrawingTest)
#include "LogDrawingTest.moc"
