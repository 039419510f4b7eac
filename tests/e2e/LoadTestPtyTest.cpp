// The load test end to end: the main window on a pseudo-terminal registered as virtual port
// COM241, the test switched on through the real dialog, and the frames read back on the pty
// master the way a panel on the line would see them.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include "comm/Comm32.h"
#include "console/ConsoleState.h"
#include "console/ConsoleTestSupport.h"
#include "console/LogView.h"
#include "console/TfmMain.h"
#include "e2e/WireFrames.h"
#include "journal/Journal.h"
#include "loadtest/UTest.h"
#include "support/Pty.h"

using namespace std::chrono_literals;
using dln7w::TfmMain;
using dln7w::test::LogMessages;
using dln7w::test::WireFrame;

namespace {

constexpr uint8_t Target = 5;
const QString SentPrefix = QStringLiteral("Отправлена команда: ");
const QString Disconnected = QStringLiteral("Отключено COM241: ");

struct Traffic {
    std::vector<WireFrame> countdown;  // to the target
    std::vector<WireFrame> random;     // to any other address
};

Traffic Split(const std::vector<WireFrame>& frames) {
    Traffic t;
    for (const WireFrame& f : frames) (f.address == Target ? t.countdown : t.random).push_back(f);
    return t;
}

dln7w::TfmTest* ShownLoadTestDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<dln7w::TfmTest*>(w); dialog && dialog->isVisible())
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
    std::unique_ptr<TfmMain> w_;
    std::unique_ptr<dln7w::test::PtyDrain> drain_;
};

void LoadTestPtyTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);  // before the show event, so its scan finds and selects it
    w_ = std::make_unique<TfmMain>();
    w_->show();
    QCOMPARE(dln7w::PortNumber, 241);
    QVERIFY(w_->cbComPort->currentText().startsWith(QStringLiteral("COM241 ")));
}

void LoadTestPtyTest::cleanup() {
    w_.reset();
    drain_.reset();
    pty_.reset();
    folder_.reset();
}

void LoadTestPtyTest::ConnectToTarget() {
    if (w_->cbBroadCast->isChecked())
        QTest::mouseClick(w_->cbBroadCast, Qt::LeftButton);
    w_->cbAddress->setCurrentIndex(Target);
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QVERIFY(w_->Comm->Connected());
    QCOMPARE(dln7w::TargetAddress, Target);
    // The master is read from here on, so the console's writer never waits for room.
    drain_ = std::make_unique<dln7w::test::PtyDrain>(pty_->Master());
}

void LoadTestPtyTest::StartThroughTheDialog(int intervalMs, int pauseMs) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
        dln7w::TfmTest* dialog = ShownLoadTestDialog();
        if (dialog == nullptr)
            return;
        driven = true;
        QVERIFY(!dialog->gbOptions->isChecked());
        QTest::keyClick(dialog->gbOptions, Qt::Key_Space);  // ticks the group's box
        QVERIFY(dialog->gbOptions->isChecked());
        TypeNumber(dialog->edInterval, intervalMs);
        TypeNumber(dialog->edPause, pauseMs);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();  // a failed step must not leave the test waiting on the dialog
    });
    QTest::mouseClick(w_->btnTest, Qt::LeftButton);
    QVERIFY(driven);
    const dln7w::LoadTestSettings& s = w_->LoadTest->Settings;
    QVERIFY(s.Enabled);
    QCOMPARE(s.IntervalMs, intervalMs);
    QCOMPARE(s.PauseMs, pauseMs);
    QCOMPARE(s.Color, uint8_t{0});
    QCOMPARE(s.StartValue, uint16_t{88});
    QVERIFY(w_->IntervalTimer->GetEnabled());
}

void LoadTestPtyTest::StartDirectly(int intervalMs, int pauseMs) {
    w_->LoadTest->Settings = {true, intervalMs, pauseMs, 0, 88};
    w_->LoadTest->Countdown = 0;
    w_->LoadTest->ApplyLoadTest();
    QVERIFY(w_->IntervalTimer->GetEnabled());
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
    QTest::mouseClick(w_->btnDisconnect, Qt::LeftButton);
    QVERIFY(!w_->Comm->Connected());
    QVERIFY(!w_->IntervalTimer->GetEnabled());
    QVERIFY(!w_->PauseTimer->GetEnabled());
    VerifyNothingAfterTheEnd();
    // Lines handed over by the timer thread before it stopped are all in by now.
    QTest::qWait(50);
    const QStringList log = LogMessages(*w_);
    QCOMPARE(log.last(), Disconnected);
    for (const QString& line : log) {
        QVERIFY2(line.startsWith(SentPrefix) || line == Disconnected ||
                     line.startsWith(QStringLiteral("Не отправлено команд при отключении: ")),
                 qPrintable(line));
    }
}

void LoadTestPtyTest::endingTheWindowDuringATest_data() {
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("close") << true;     // the close event, then the destroy event
    QTest::newRow("destroy") << false;  // the destroy event alone
}

void LoadTestPtyTest::endingTheWindowDuringATest() {
    QFETCH(bool, closeFirst);
    ConnectToTarget();
    StartDirectly(50, 5);
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 3, 20000);
    if (closeFirst) {
        QVERIFY(w_->close());
        QVERIFY(!w_->IntervalTimer->GetEnabled());
        QVERIFY(!w_->PauseTimer->GetEnabled());
        QVERIFY(!w_->Comm->HandleOpen());
        // The timers stopped before the port closed: no send found the port gone, and no
        // line of a send comes after the port's.
        QTest::qWait(50);
        const QStringList log = LogMessages(*w_);
        QCOMPARE(log.last(), Disconnected);
        for (const QString& line : log)
            QVERIFY2(!line.startsWith(QStringLiteral("Не удалось")), qPrintable(line));
    }
    w_.reset();
    VerifyNothingAfterTheEnd();
}

// The timer thread, the writer and the window all log; the journal has the view's lines, in
// the view's order, after everything logged before the connect cleared the view.
void LoadTestPtyTest::journalHoldsWhatTheViewShows() {
    w_->AddLog(QStringLiteral("before the connect"));
    ConnectToTarget();
    StartDirectly(50, 5);
    QTRY_VERIFY_WITH_TIMEOUT(CountdownFramesSoFar() >= 10, 20000);
    w_->LoadTest->Stop();
    QVERIFY(w_->LogJournal().WaitWritten(std::chrono::seconds(5)));
    w_->FlushLog();
    QFile file(QString::fromStdString(w_->LogJournal().CurrentFile()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString journal = QString::fromUtf8(file.readAll());
    const QString view = w_->mLog->toPlainText();
    QVERIFY(LogMessages(*w_).size() > 50);
    QVERIFY(journal.contains(QStringLiteral(": before the connect\n")));
    QVERIFY2(journal.endsWith(QLatin1Char('\n') + view + QLatin1Char('\n')), qPrintable(view.left(200)));
}

QTEST_MAIN(LoadTestPtyTest)
#include "LoadTestPtyTest.moc"
