// The console beside the virtual panel program: the panel registers ttyV0 in the test's private
// virtual-port folder, the window's scan finds it, and the panel's final statistics tell what
// reached it.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>
#include <string>

#include "PanelProcess.h"
#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "e2e/PanelRun.h"
#include "journal/Journal.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::LastMessage;
using dln7w::test::LineFields;
using dln7w::test::LogMessages;
using dln7w::test::PanelRun;
using dln7w::test::ReplyPrefix;
using dln7w::test::SentPrefix;

namespace {

using Fields = std::map<std::string, std::string>;
using dln7w::test::IsolatedPortRoots;

// The hex of every log line that starts with `prefix`, run together.
QString Joined(const QStringList& log, const QString& prefix) {
    QString all;
    for (const QString& line : log) {
        if (line.startsWith(prefix))
            all += line.mid(prefix.size());
    }
    return all;
}

int Count(const QStringList& log, const QString& prefix) {
    int n = 0;
    for (const QString& line : log) n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// The journal's lines without their time stamps.
QStringList ReadJournal(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        messages << line.mid(21);  // "dd.mm.yyyy hh:nn:ss: "
    return messages;
}

// A field's value; "<none>" when the line lacks it.
QString Text(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? QStringLiteral("<none>") : QString::fromStdString(it->second);
}

uint64_t Number(const Fields& f, const std::string& key) {
    const auto it = f.find(key);
    return it == f.end() ? ~uint64_t{0} : std::stoull(it->second);
}

}  // namespace

class PanelEndToEndTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void redNumberReachesThePanel();
    void loadTestCountsDownOnThePanel();
    void echoIsLogged();
    void framesLoggedAsSentAreTheFramesThePanelGot();

  private:
    void StartPanel(const std::vector<std::string>& args);
    // Shows the window, checks that its scan offers the panel's port, connects to address 0.
    void ShowAndConnect();
    // Sends the panel SIGTERM and collects its final STATS lines.
    void StopPanel();
    Fields Stats(const std::string& prefix) const;
    int PanelFrames() const { return static_cast<int>(panel_->Lines("FRAME ").size()); }

    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<PanelRun> panel_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
    std::vector<std::string> stats_;
};

void PanelEndToEndTest::init() {
    // XDG_RUNTIME_DIR now names the private folder, for the panel and for the window's scan.
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    stats_.clear();
}

void PanelEndToEndTest::cleanup() {
    w_.reset();
    session_.reset();
    panel_.reset();
    folder_.reset();
}

void PanelEndToEndTest::StartPanel(const std::vector<std::string>& args) {
    panel_ = std::make_unique<PanelRun>(args);
    const Fields port = LineFields(panel_->PortLine());
    QCOMPARE(Text(port, "node"), QStringLiteral("ttyV0"));
    QCOMPARE(Text(port, "com"), QStringLiteral("COM241"));
}

void PanelEndToEndTest::ShowAndConnect() {
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
    QCOMPARE(dln7w::test::Control<QComboBox>(*w_, "cbComPort")->count(), 1);
    QCOMPARE(dln7w::test::Control<QComboBox>(*w_, "cbComPort")->currentText(),
             QStringLiteral("COM241 (Виртуальное табло ДЛН-7W, ttyV0)"));
    QCOMPARE(session_->PortNumber(), 241);
    if (dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast")->isChecked())
        QTest::mouseClick(dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast"), Qt::LeftButton);
    dln7w::test::Control<QComboBox>(*w_, "cbAddress")->setCurrentIndex(0);
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
    QCOMPARE(session_->TargetAddress(), uint8_t{0});
}

void PanelEndToEndTest::StopPanel() {
    QCOMPARE(panel_->Stop(), 0);
    stats_ = panel_->Lines("STATS ");
    QVERIFY(!stats_.empty());
    QCOMPARE(QString::fromStdString(stats_.back()), QStringLiteral("STATS end"));
}

Fields PanelEndToEndTest::Stats(const std::string& prefix) const {
    for (const std::string& line : stats_) {
        if (line.rfind(prefix, 0) == 0)
            return LineFields(line);
    }
    return {};
}

void PanelEndToEndTest::redNumberReachesThePanel() {
    StartPanel({});
    ShowAndConnect();
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    dln7w::test::Control<QLineEdit>(*w_, "edDispValue")->setFocus();
    QTRY_VERIFY(dln7w::test::Control<QLineEdit>(*w_, "edDispValue")->hasFocus());
    dln7w::test::Control<QLineEdit>(*w_, "edDispValue")->clear();
    QTest::keyClicks(dln7w::test::Control<QLineEdit>(*w_, "edDispValue"), QStringLiteral("123"));
    // Pressing the button takes the focus: the field is left before the click acts.
    QCOMPARE(dln7w::test::Control<QPushButton>(*w_, "btnDisplayRed")->text(),
             QStringLiteral("Зажечь красным"));
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDisplayRed"), Qt::LeftButton);
    QVERIFY(!dln7w::test::Control<QLineEdit>(*w_, "edDispValue")->hasFocus());
    QCOMPARE(w_->DisplayValue(), uint16_t{123});
    // 123 << 6 | 2 = 0x1EC2; 6E+00+C2+1E = 0x14E, 0x100-0x4E = 0xB2.
    QTRY_COMPARE(LastMessage(*w_, *session_), SentPrefix + QStringLiteral("6E 00 C2 1E B2 "));
    QTRY_COMPARE(PanelFrames(), 1);

    StopPanel();
    const Fields panel = Stats("STATS panel index=0 ");
    QCOMPARE(Text(panel, "address"), QStringLiteral("0"));
    QCOMPARE(Text(panel, "mode"), QStringLiteral("number"));
    QCOMPARE(Text(panel, "color"), QStringLiteral("red"));
    QCOMPARE(Text(panel, "number"), QStringLiteral("123"));
}

void PanelEndToEndTest::loadTestCountsDownOnThePanel() {
    StartPanel({});
    ShowAndConnect();
    session_->ApplyLoadTest({true, 50, 5, 0, 88});
    const QString toPanel = SentPrefix + QStringLiteral("6E 00 ");
    // About a second: the count-down ticks every 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(Count(LogMessages(*w_, *session_), toPanel) >= 20, 20000);
    // Stops the test and ends the connection: the writer has logged every frame it sent.
    session_->Close();
    // Everything sent has reached the panel before it is stopped.
    QTRY_COMPARE_WITH_TIMEOUT(PanelFrames(), Count(LogMessages(*w_, *session_), SentPrefix), 20000);
    const QStringList log = LogMessages(*w_, *session_);
    const auto sent = static_cast<uint64_t>(Count(log, SentPrefix));
    const auto countdown = static_cast<uint64_t>(Count(log, toPanel));
    QCOMPARE(Count(log, QStringLiteral("Не удалось")), 0);

    StopPanel();
    const Fields total = Stats("STATS total ");
    QCOMPARE(Number(total, "frames"), sent);
    QCOMPARE(Number(total, "bad"), uint64_t{0});
    QCOMPARE(Number(total, "skipped"), uint64_t{0});
    QCOMPARE(Number(total, "random"), sent - countdown);
    const Fields panel = Stats("STATS panel index=0 ");
    QCOMPARE(Number(panel, "countdown"), countdown);
    QVERIFY(Number(panel, "countdown") > 10);
    QCOMPARE(Number(panel, "breaks"), uint64_t{0});
    QCOMPARE(Text(panel, "color"), QStringLiteral("red"));
    uint64_t random = 0;
    for (const std::string& line : stats_) {
        if (line.rfind("STATS random ", 0) != 0)
            continue;
        const Fields f = LineFields(line);
        QVERIFY2(Number(f, "address") != 0 && Number(f, "address") <= 253, line.c_str());
        random += Number(f, "frames");
    }
    QVERIFY(random > 0);
    QCOMPARE(random, sent - countdown);
}

void PanelEndToEndTest::echoIsLogged() {
    StartPanel({"--echo"});
    ShowAndConnect();
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDraw88"), Qt::LeftButton);
    const QString frame = QStringLiteral("6E 00 31 00 61 ");  // 6E+31 = 0x9F, 0x100-0x9F = 0x61
    // The panel may answer before the writer has seen the frame leave the port, so the sent
    // line and the reply come in either order.
    QTRY_VERIFY(LogMessages(*w_, *session_).contains(SentPrefix + frame));
    // The reply may come in pieces; together they are the frame, byte for byte.
    QTRY_COMPARE(Joined(LogMessages(*w_, *session_), ReplyPrefix), frame);
    QCOMPARE(LogMessages(*w_, *session_).filter(SentPrefix).size(), 1);
    StopPanel();
    QCOMPARE(Number(Stats("STATS total "), "echoed"), uint64_t{1});
}

// Disconnecting in the middle of a load test that offers more than the line carries: every frame
// the journal says was sent reached the panel, and none that it did not say.
void PanelEndToEndTest::framesLoggedAsSentAreTheFramesThePanelGot() {
    StartPanel({});
    ShowAndConnect();
    for (int round = 0; round < 20; ++round) {
        session_->ApplyLoadTest({true, 10, 1, 0, 88});  // 1 ms pause: 5000 bytes a second
        QTest::qWait(50 + 10 * (round % 7));  // a different moment of the traffic each time
        QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDisconnect"), Qt::LeftButton);
        QVERIFY(!session_->Connected());
        QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnConnect"), Qt::LeftButton);
        QVERIFY(session_->Connected());
    }
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDisconnect"), Qt::LeftButton);
    QVERIFY(session_->LogJournal().WaitWritten(std::chrono::seconds(10)));
    const QStringList journal = ReadJournal(session_->LogJournal().CurrentFile());
    const int sent = Count(journal, SentPrefix);
    // About 1,600 on a quiet machine; a loaded one runs fewer, and any traffic shows the fault.
    QVERIFY2(sent > 100, qPrintable(QString::number(sent)));
    QTRY_COMPARE_WITH_TIMEOUT(PanelFrames(), sent, 20000);
    StopPanel();
    QCOMPARE(Number(Stats("STATS total "), "frames"), static_cast<uint64_t>(sent));
}

QTEST_MAIN(PanelEndToEndTest)
#include "PanelEndToEndTest.moc"
