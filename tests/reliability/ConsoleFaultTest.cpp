// The console under faults: the line unplugged during a load test, a thousand connects and
// disconnects, the window closed while traffic flows both ways, and a megabyte of noise from
// the peer. The peer is a pseudo-terminal registered as virtual port COM241.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>

#include "PtyPeer.h"
#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "journal/Journal.h"
#include "platform/OwnerQueue.h"
#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::ConnectedLine;
using dln7w::test::DisconnectedLine;
using dln7w::test::IsolatedPortRoots;
using dln7w::test::LastMessage;
using dln7w::test::LinkLostLine;
using dln7w::test::LogMessages;
using dln7w::test::PortIsFree;
using dln7w::test::PtyPeer;
using dln7w::test::ReplyPrefix;
using dln7w::test::SentPrefix;

namespace {

std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
    return bytes;
}

// The bytes of the "Ответ устройства: " lines, read from the log block by block as they come.
class AnswerReader {
  public:
    explicit AnswerReader(const QPlainTextEdit& log) : log_(log) {}

    // Reads the blocks appended since the last call; false when one is malformed.
    bool Update() {
        const QTextDocument* doc = log_.document();
        for (; next_ < doc->blockCount(); ++next_) {
            const QString text = doc->findBlockByNumber(next_).text();
            const qsizetype at = text.indexOf(ReplyPrefix);
            if (at < 0)
                continue;
            const QString hex = text.mid(at + ReplyPrefix.size());
            // Every byte is two hex digits and a blank.
            if (hex.isEmpty() || hex.size() % 3 != 0)
                return false;
            bytes_.append(QByteArray::fromHex(hex.toLatin1()));
            ++lines_;
        }
        return true;
    }
    const QByteArray& Bytes() const { return bytes_; }
    int Lines() const { return lines_; }

  private:
    const QPlainTextEdit& log_;
    int next_ = 0;
    int lines_ = 0;
    QByteArray bytes_;
};

// The worst lateness of a 10 ms timer while it runs: how long the event loop stood still.
class StallMeter {
  public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
        clock_.start();
        timer_.start();
    }
    // The worst lateness, counting the time since the last beat as one more.
    double WorstMs() {
        Beat();
        return static_cast<double>(worstNs_) / 1e6;
    }
    int Beats() const { return beats_; }

  private:
    void Beat() {
        const qint64 now = clock_.nsecsElapsed();
        worstNs_ = std::max(worstNs_, now - last_ - 10'000'000);
        last_ = now;
        ++beats_;
    }

    int beats_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worstNs_ = 0;
};

}  // namespace

class ConsoleFaultTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void unplugDuringLoadTest();
    void connectDisconnectCyclesLeakNothing();
    void closeWhileTrafficFlows_data();
    void closeWhileTrafficFlows();
    void megabyteOfNoiseIsLoggedAsHex();

  private:
    // A new session and window on the registered port; viewLines 0 keeps the default bound.
    void OpenWindow(std::size_t viewLines = 0);
    void Connect();
    void StartLoadTest();

    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<dln7w::test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
};

void ConsoleFaultTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    OpenWindow();
}

void ConsoleFaultTest::OpenWindow(std::size_t viewLines) {
    w_.reset();
    session_.reset();
    dln7w::SessionSetup setup;
    setup.ViewLines = viewLines;
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots(), setup);
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
    session_->SetPortNumber(241);  // after the start's port scan
}

void ConsoleFaultTest::cleanup() {
    w_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

void ConsoleFaultTest::Connect() {
    if (!dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast")->isChecked())
        QTest::mouseClick(dln7w::test::Control<QCheckBox>(*w_, "cbBroadCast"),
                          Qt::LeftButton);  // every frame to 255
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
}

// The load test at its defaults (1000 ms count-down, a random frame every 3 ms), switched on
// as the dialog's OK does.
void ConsoleFaultTest::StartLoadTest() {
    dln7w::LoadTestSettings settings = session_->CurrentLoadTestSettings();
    settings.Enabled = true;
    session_->ApplyLoadTest(settings);
    QVERIFY(session_->LoadTestRunning());
}

void ConsoleFaultTest::unplugDuringLoadTest() {
    Connect();
    StartLoadTest();
    {
        PtyPeer peer(*pty_);
        // Twenty frames on the wire: the pause timer's traffic is flowing.
        QTRY_VERIFY_WITH_TIMEOUT(peer.Received() >= 100, 10000);
        peer.Unplug();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!session_->Connected(), 10000);
    // The loss was handled in full before the port closed; whatever else the dead connection
    // reported belongs to it and is dropped.
    QCoreApplication::processEvents();

    QVERIFY(session_->LoadTestTimersStopped());
    const QStringList log = LogMessages(*w_, *session_);
    QCOMPARE(log.count(LinkLostLine), 1);
    // Before the loss: frames, and perhaps sends the dead writer refused. After it: at most
    // the count of frames that never left, and the disconnect; no frame of a tick that was
    // still running.
    const qsizetype loss = log.indexOf(LinkLostLine);
    QStringList afterLoss = log.mid(loss);
    if (afterLoss.size() == 3 &&
        afterLoss[1].startsWith(QStringLiteral("Не отправлено команд при отключении: ")))
        afterLoss.removeAt(1);
    QVERIFY2(afterLoss == (QStringList{LinkLostLine, DisconnectedLine}),
             qPrintable(afterLoss.join(QStringLiteral(" | "))));
    QVERIFY(log.first().startsWith(ConnectedLine));
    QVERIFY(log.count() >= 2 && log.at(1).startsWith(SentPrefix));
    QVERIFY(dln7w::test::Control<QPushButton>(*w_, "btnConnect")->isEnabled());
    QVERIFY(!dln7w::test::Control<QPushButton>(*w_, "btnDisconnect")->isEnabled());

    // The adapter is plugged in again: a new line under the same name.
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    Connect();
    QTRY_COMPARE(LogMessages(*w_, *session_), QStringList{ConnectedLine});
    QVERIFY(!session_->LoadTestRunning());  // every connect resets the load test
    QTest::mouseClick(dln7w::test::Control<QPushButton>(*w_, "btnDisplayGreen"), Qt::LeftButton);
    QCOMPARE(dln7w::test::HexOf(pty_->Read(5, std::chrono::seconds(5))),
             QStringLiteral("6E FF 01 2F 63 "));
}

void ConsoleFaultTest::connectDisconnectCyclesLeakNothing() {
    // Each cycle logs two lines: with the log bounded at the default, its own growth would
    // take most of the allowance below.
    OpenWindow(100);
    if (QTest::currentTestFailed())
        return;
    constexpr int cycles = 1000;
    const auto run = [this](int count) {
        for (int i = 0; i < count; ++i) {
            session_->Connect(dln7w::BroadcastAddress);
            if (!session_->Connected())
                return false;
            session_->Disconnect();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return !session_->Connected();
    };
    QVERIFY(run(20));  // allocator arenas, Qt's caches and the like settle first
    // The journal opens its folder and file with its first write.
    QVERIFY(session_->LogJournal().WaitWritten(std::chrono::seconds(5)));
    // Qt's global pool threads (started by earlier tests) end after 30 idle seconds, which a
    // slow run reaches within the cycles; ended at each count, they and their descriptors do
    // not count.
    const auto sample = [] {
        QThreadPool::globalInstance()->waitForDone();
        return dln7w::test::SampleProcess();
    };
    const auto start = sample();
    QVERIFY(run(cycles / 2));
    const auto half = sample();
    QVERIFY(run(cycles / 2));
    const auto end = sample();
    qInfo("%d cycles: fds %d/%d/%d, threads %d/%d/%d, RSS %ld/%ld/%ld KiB", cycles, start.Fds,
          half.Fds, end.Fds, start.Threads, half.Threads, end.Threads, start.RssKiB, half.RssKiB,
          end.RssKiB);
    QCOMPARE(half.Fds, start.Fds);
    QCOMPARE(end.Fds, start.Fds);
    QCOMPARE(QString::fromStdString(half.ThreadNames), QString::fromStdString(start.ThreadNames));
    QCOMPARE(QString::fromStdString(end.ThreadNames), QString::fromStdString(start.ThreadNames));
    QTRY_COMPARE(LogMessages(*w_, *session_), QStringList{DisconnectedLine});
    // Sanitizers keep freed memory in quarantine and shadow: their RSS says nothing here.
    if (!dln7w::test::SanitizedBuild) {
        // Growth of the second half against a small allowance: a leak of a kilobyte a cycle
        // (a log line kept past the bound, a notification, a thread's bookkeeping) would exceed
        // it, while the allocator's settling in the first half is left out.
        constexpr long SlackKiB = 512;
        QVERIFY2(end.RssKiB - half.RssKiB <= SlackKiB,
                 qPrintable(QStringLiteral("RSS grew by %1 KiB over the second %2 cycles")
                                .arg(end.RssKiB - half.RssKiB)
                                .arg(cycles / 2)));
    }
}

void ConsoleFaultTest::closeWhileTrafficFlows_data() {
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("close, then end") << true;
    QTest::newRow("end without a close event") << false;
}

void ConsoleFaultTest::closeWhileTrafficFlows() {
    QFETCH(bool, closeFirst);
    Connect();
    StartLoadTest();
    // 64 KiB of answer in 1 KiB pieces a millisecond apart, so it is still coming in while
    // the window goes away.
    PtyPeer peer(*pty_, RandomBytes(64 * 1024, 7), 1024, 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        peer.Received() >= 50 && LogMessages(*w_, *session_).join('\n').contains(ReplyPrefix),
        10000);
    const std::size_t sentAtClose = peer.Sent();
    if (closeFirst) {
        QVERIFY(w_->close());
        QVERIFY(!session_->PortOpen());
        QVERIFY(session_->LoadTestTimersStopped());
    }
    // The program's end: the window goes, then the session, which closes a port still open.
    w_.reset();
    session_.reset();
    QCoreApplication::sendPostedEvents();  // notifications of the dead session find nobody
    qInfo("console gone after %zu of 65536 answer bytes", sentAtClose);
    peer.Stop();
    QVERIFY(PortIsFree());
}

void ConsoleFaultTest::megabyteOfNoiseIsLoggedAsHex() {
    Connect();
    const std::vector<uint8_t> noise = RandomBytes(1024 * 1024, 11);
    AnswerReader reader(*dln7w::test::Control<dln7w::LogView>(*w_, "mLog"));
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    PtyPeer peer(*pty_, noise);
    // Until every byte is in the log; the deadline only ends a hung run.
    while (reader.Bytes().size() < static_cast<qsizetype>(noise.size()) &&
           clock.elapsed() < 90000) {
        QTest::qWait(5);
        QVERIFY(reader.Update());
    }
    const double worstMs = meter.WorstMs();
    peer.Stop();
    qInfo(
        "1 MiB of noise: %d answer lines, %.2f s until logged, worst event-loop stall %.1f ms "
        "(%d beats of a 10 ms timer)",
        reader.Lines(), static_cast<double>(clock.elapsed()) / 1000.0, worstMs, meter.Beats());
    QCOMPARE(reader.Bytes().size(), static_cast<qsizetype>(noise.size()));
    QVERIFY(reader.Bytes() == QByteArray(reinterpret_cast<const char*>(noise.data()),
                                         static_cast<qsizetype>(noise.size())));
    QVERIFY(session_->Connected());
}

QTEST_MAIN(ConsoleFaultTest)
#include "ConsoleFaultTest.moc"
