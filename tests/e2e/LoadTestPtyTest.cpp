// The load test end to end: the main window on a pseudo-terminal registered as virtual port
// COM241, the test switched on through the real dialog, and the frames read back on the pty
// master the way a panel on the line would see them.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "e2e/WireFrames.h"
#include "journal/Journal.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"

using namespace std::chrono_literals;
using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::DisconnectedLine;
using dln7w::test::IsolatedPortRoots;
using dln7w::test::LogMessages;
using dln7w::test::SentPrefix;
using dln7w::test::WireFrame;

namespace {

constexpr uint8_t Target = 5;

struct Traffic {
    std::vector<WireFrame> countdown;  // to the target
    std::vector<WireFrame> random;     // to any other address
};

Traffic Split(const std::vector<WireFrame>& frames) {
    Traffic t;
    for (const WireFrame& f : frames) (f.address == Target ? t.countdown : t.random).push_back(f);
    return t;
}

dln7w::LoadTestDialog* ShownLoadTestDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<dln7w::LoadTestDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void TypeNumber(QSpinBox* field, int value) {
    field->selectAll();
    QTest::keyClicks(field, QString::number(value));
}

}  // namespace

class LoadTestPtyTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void dialogStartsCountdownAndRandomFrames();
    void disconnectStopsEveryFrame();
    void endingTheWindowDuringATest_data();
    void endingTheWindowDuringATest();
    void journalHoldsWhatTheViewShows();

  private:
    void ConnectToTarget();
    // The operator's way: "...", tick the group, type the periods, OK.
    void StartThroughTheDialog(int intervalMs, int pauseMs);
    void StartDirectly(int intervalMs, int pauseMs);
    std::size_t CountdownFramesSoFar() const { return Split(drain_->Snapshot()).countdown.size(); }
    void VerifyFrames(const dln7w::test::WireDecoder& wire, uint16_t firstCountdown);
    void VerifyNothingAfterTheEnd();

    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<dln7w::test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<dln7w::test::PtyDrain> drain_;
};

void LoadTestPtyTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);  // before the start, so its scan finds and selects it
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
    QCOMPARE(session_->PortNumber(), 241);
    QVERIFY(dln7w::test::Control<QComboBox>(*w_, "cbComPort")
                ->currentText()
                .startsWith(QStringLiteral("COM241 ")));
}

void LoadTestPtyTest::cleanup() {
    w_.reset();
    session_.reset();
    drain_.reset();
    pty_.reset();
    folder_.reset();
}

void LoadTestPtyTest::ConnectToTarget() {
    if (dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast")->isChecked())
        QTest::mouseClick(dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast"), Qt::LeftButton);
    dln7w::test::Control<QComboBox>(*w_, "cbAddress")->setCurrentIndex(Target);
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
    QCOMPARE(session_->TargetAddress(), Target);
    // The master is read from here on, so the console's writer never waits for room.
    drain_ = std::make_unique<dln7w::test::PtyDrain>(pty_->Master());
}

void LoadTestPtyTest::StartThroughTheDialog(int intervalMs, int pauseMs) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
        dln7w::LoadTestDialog* dialog = ShownLoadTestDialog();
        if (dialog == nullptr)
            return;
        driven = true;
        QVERIFY(!dialog->findChild<QGroupBox*>(QStringLiteral("gbOptions"))->isChecked());
        QTest::keyClick(dialog->findChild<QGroupBox*>(QStringLiteral("gbOptions")),
                        Qt::Key_Space);  // ticks the group's box
        QVERIFY(dialog->findChild<QGroupBox*>(QStringLiteral("gbOptions"))->isChecked());
        TypeNumber(dialog->findChild<QSpinBox*>(QStringLiteral("edInterval")), intervalMs);
        TypeNumber(dialog->findChild<QSpinBox*>(QStringLiteral("edPause")), pauseMs);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();  // a failed step must not leave the test waiting on the dialog
    });
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnTest"), Qt::LeftButton);
    QVERIFY(driven);
    const dln7w::LoadTestSettings& s = session_->CurrentLoadTestSettings();
    QVERIFY(s.Enabled);
    QCOMPARE(s.IntervalMs, intervalMs);
    QCOMPARE(s.PauseMs, pauseMs);
    QCOMPARE(s.Color, uint8_t{0});
    QCOMPARE(s.StartValue, uint16_t{88});
    QVERIFY(session_->LoadTestRunning());
}

void LoadTestPtyTest::StartDirectly(int intervalMs, int pauseMs) {
    session_->ApplyLoadTest({true, intervalMs, pauseMs, 0, 88});
    QVERIFY(session_->LoadTestRunning());
}

// Every frame is whole and sound and red; the count-down runs down by one from its first
// value; the random frames go anywhere in 0..253 except the target, with values 1..198.
void LoadTestPtyTest::VerifyFrames(const dln7w::test::WireDecoder& wire, uint16_t firstCountdown) {
    QCOMPARE(wire.StrayBytes(), uint64_t{0});
    QCOMPARE(wire.Pending(), std::size_t{0});
    for (const WireFrame& f : wire.Frames()) {
        QVERIFY(f.checksumOk);
        QCOMPARE(f.command, dln7w::CmdDisplayRed);
    }
    const Traffic t = Split(wire.Frames());
    QVERIFY(!t.countdown.empty());
    QCOMPARE(t.countdown.front().value, firstCountdown);
    for (std::size_t i = 1; i < t.countdown.size(); ++i)
        QCOMPARE(t.countdown[i].value, static_cast<uint16_t>(t.countdown[i - 1].value - 1));
    QVERIFY(!t.random.empty());
    for (const WireFrame& f : t.random) {
        QVERIFY2(f.address <= 253, qPrintable(QString::number(f.address)));
        QVERIFY2(f.value >= 1 && f.value <= 198, qPrintable(QString::number(f.value)));
    }
}

void LoadTestPtyTest::VerifyNothingAfterTheEnd() {
    drain_->Stop();  // takes in what the line held when the port closed
    QVERIFY(pty_->ReadFor(200ms).empty());
    VerifyFrames(drain_->Decoder(), 88);
}

void LoadTestPtyTest::dialogStartsCountdownAndRandomFrames() {
    ConnectToTarget();
    StartThroughTheDialog(50, 5);
    // About a second of traffic; the count-down ticks every 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 20, 20000);
    drain_->Stop();
    VerifyFrames(drain_->Decoder(), 88);
    const Traffic t = Split(drain_->Decoder().Frames());
    // The pauses run between the count-down frames: random frames come after the first one.
    QVERIFY(t.random.back().tUs > t.countdown.front().tUs);
}

void LoadTestPtyTest::disconnectStopsEveryFrame() {
    ConnectToTarget();
    StartThroughTheDialog(50, 5);
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 3, 20000);
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDisconnect"), Qt::LeftButton);
    QVERIFY(!session_->Connected());
    QVERIFY(session_->LoadTestTimersStopped());
    VerifyNothingAfterTheEnd();
    // Stopping waited for a running tick and closing for the writer: every line is in.
    const QStringList log = LogMessages(*w_, *session_);
    QCOMPARE(log.last(), DisconnectedLine);
    for (const QString& line : log) {
        QVERIFY2(line.startsWith(SentPrefix) || line == DisconnectedLine ||
                     line.startsWith(QStringLiteral("Не отправлено команд при отключении: ")),
                 qPrintable(line));
    }
}

void LoadTestPtyTest::endingTheWindowDuringATest_data() {
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("close") << true;  // the close event, then the program's end
    QTest::newRow("end") << false;   // the program's end alone
}

void LoadTestPtyTest::endingTheWindowDuringATest() {
    QFETCH(bool, closeFirst);
    ConnectToTarget();
    StartDirectly(50, 5);
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 3, 20000);
    if (closeFirst) {
        QVERIFY(w_->close());
        QVERIFY(session_->LoadTestTimersStopped());
        QVERIFY(!session_->PortOpen());
        // The timers stopped before the port closed: no send found the port gone, and no
        // line of a send comes after the port's (the writer had ended by then).
        const QStringList log = LogMessages(*w_, *session_);
        QCOMPARE(log.last(), DisconnectedLine);
        for (const QString& line : log)
            QVERIFY2(!line.startsWith(QStringLiteral("Не удалось")), qPrintable(line));
    }
    // The program's end: the window goes, then the session.
    w_.reset();
    session_.reset();
    VerifyNothingAfterTheEnd();
}

// The timer thread, the writer and the window all log; the journal has the view's lines, in
// the view's order, after everything logged before the connect cleared the view.
void LoadTestPtyTest::journalHoldsWhatTheViewShows() {
    session_->AddLog(QStringLiteral("before the connect"));
    ConnectToTarget();
    StartDirectly(50, 5);
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 10, 20000);
    session_->StopLoadTest();
    QVERIFY(session_->LogJournal().WaitWritten(std::chrono::seconds(5)));
    session_->FlushLog();
    QFile file(QString::fromStdString(session_->LogJournal().CurrentFile()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString journal = QString::fromUtf8(file.readAll());
    const QString view = dln7w::test::Control<dln7w::LogView>(*w_, "mLog")->toPlainText();
    QVERIFY(LogMessages(*w_, *session_).size() > 50);
    QVERIFY(journal.contains(QStringLiteral(": before the connect\n")));
    QVERIFY2(journal.endsWith(QLatin1Char('\n') + view + QLatin1Char('\n')),
             qPrintable(view.left(200)));
}

QTEST_MAIN(LoadTestPtyTest)
#include "LoadTestPtyTest.moc"
