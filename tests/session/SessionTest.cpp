// The console's behaviour without its window, over a pseudo-terminal registered as virtual port
// COM241: connecting and disconnecting, sending, what the log says, a lost link, the load test
// that may run only on an open port, and the order of shutdown.

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/TimerService.h"
#include "session/ConsoleSession.h"
#include "session/SessionTestSeam.h"
#include "session/SessionTestSupport.h"
#include "support/ChildProcess.h"
#include "support/Pty.h"

using namespace std::chrono_literals;
using dln7w::ConsoleSession;
using dln7w::test::ConnectedLine;
using dln7w::test::DisconnectedLine;
using dln7w::test::HexOf;
using dln7w::test::IsolatedPortRoots;
using dln7w::test::Items;
using dln7w::test::LinkLostLine;
using dln7w::test::PortIsFree;
using dln7w::test::ReplyPrefix;
using dln7w::test::SentPrefix;

class SessionTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startListsPortsAndTargetsEveryPanel();
    void connectLogsExactlyOneLine();
    void frameGoesToTheTarget_data();
    void frameGoesToTheTarget();
    void nothingIsSentWhileDisconnected();
    void connectWithoutAnyPort();
    void portHeldByAnotherProgramIsTold();
    void killedPanelsPortLeavesTheList();
    void bytesFromThePanelAreLogged();
    void lineErrorsAreToldOnceASecondAtMost();
    void failedSendIsLogged();
    void framesTakenAreWrittenOrToldUnsent();
    void unplugIsReportedOnceAndReconnectWorks();
    void applyingRestartsTheCountdownAndTickingOffStops();
    void loadTestRunsOnlyOnAnOpenPort();
    void disconnectStopsTheLoadTestFirst();
    void endingTheSessionReleasesThePort();
    void journalTroubleIsToldAgainAfterEveryClear();
    void receivedFloodIsCountedInTheJournal();
    void droppedBytesAreToldOnceASecond();
    void refusedSettingIsTold_data();
    void refusedSettingIsTold();

  private:
    void Restart(const dln7w::SessionSetup& setup) {
        log_.reset();
        session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots(), setup);
        log_ = std::make_unique<dln7w::test::LogRecorder>(*session_);
        session_->SetPortNumber(241);
    }
    bool Connect(uint8_t address = dln7w::BroadcastAddress) { return session_->Connect(address); }
    QString Wire() { return HexOf(pty_->Read(5, 5s)); }

    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<dln7w::test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<dln7w::test::LogRecorder> log_;
};

void SessionTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    log_ = std::make_unique<dln7w::test::LogRecorder>(*session_);
    session_->SetPortNumber(folder_->Register(*pty_));
}

void SessionTest::cleanup() {
    log_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

// The addresses the window offers, and the number its display commands send, are the window's
// (MainWindowLayoutTest).
void SessionTest::startListsPortsAndTargetsEveryPanel() {
    session_->SetPortNumber(0);  // none chosen yet: the scan picks one
    session_->AddLog(u"before");
    int visited = 0;
    connect(session_.get(), &ConsoleSession::ScanProgress, session_.get(), [&] { ++visited; });
    const dln7w::PortChoice start = session_->Start();
    QVERIFY(log_->Messages().isEmpty());
    QCOMPARE(start.Ports.size(), std::size_t{1});
    QCOMPARE(start.Ports[0].Name, std::string("COM241"));
    QVERIFY(Items(start)[0].startsWith(QStringLiteral("COM241 ")));
    QCOMPARE(start.Selected, 0);
    QCOMPARE(visited, 1);  // the virtual port's record
    QCOMPARE(session_->TargetAddress(), dln7w::BroadcastAddress);

    QVERIFY(Connect());
    QCOMPARE(log_->Messages(), QStringList{ConnectedLine});
}

void SessionTest::connectLogsExactlyOneLine() {
    session_->AddLog(u"before");
    QVERIFY(Connect());
    QVERIFY(session_->Connected());
    QCOMPARE(log_->Messages(), QStringList{ConnectedLine});
}

void SessionTest::frameGoesToTheTarget_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("frame");
    // 188 << 6 | 1 = 0x2F01, little-endian; 6E+FF+01+2F = 0x19D, 0x100-0x9D = 0x63.
    QTest::newRow("green 188 to all")
        << 255 << int(dln7w::CmdDisplayGreen) << 188 << "6E FF 01 2F 63 ";
    // 6E+05+01+2F = 0xA3, 0x100-0xA3 = 0x5D.
    QTest::newRow("green 188 to 5") << 5 << int(dln7w::CmdDisplayGreen) << 188 << "6E 05 01 2F 5D ";
    // 1500 mod 1024 = 476; 476 << 6 | 12 = 0x770C.
    QTest::newRow("new address 1500")
        << 255 << int(dln7w::CmdSetAddress) << 1500 << "6E FF 0C 77 10 ";
}

void SessionTest::frameGoesToTheTarget() {
    QFETCH(int, target);
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(QString, frame);
    QVERIFY(Connect(static_cast<uint8_t>(target)));
    QCOMPARE(int(session_->TargetAddress()), target);
    session_->SendCommand(static_cast<uint8_t>(command), static_cast<uint16_t>(value));
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(log_->Last(), SentPrefix + frame);
    const dln7w::FrameCounts counts = session_->Frames();
    QCOMPARE(counts.Accepted, uint64_t{1});
    QCOMPARE(counts.Written, uint64_t{1});
    QCOMPARE(counts.Refused + counts.Unsent, uint64_t{0});
}

void SessionTest::nothingIsSentWhileDisconnected() {
    session_->SendCommand(dln7w::CmdDisplayGreen, 188);
    session_->SendCommandTo(dln7w::CmdShowEights, 0, 7);
    QVERIFY(log_->Messages().isEmpty());
    // Nothing was queued for later either: the first frame on the wire is the one sent after
    // connecting.
    QVERIFY(Connect());
    session_->SendCommand(dln7w::CmdShowAddress, 0);
    QCOMPARE(Wire(), QStringLiteral("6E FF 30 00 63 "));
}

void SessionTest::connectWithoutAnyPort() {
    session_->SetPortNumber(0);
    QVERIFY(!Connect());
    QCOMPARE(log_->Messages(),
             QStringList{QStringLiteral("Ошибка подключения к COM0 :Невозможно открыть порт!")});
    QVERIFY(!session_->Connected());
}

void SessionTest::portHeldByAnotherProgramIsTold() {
    // Another program takes the lock a console takes on its port (flock(1) runs sleep).
    dln7w::test::ChildProcess holder("/usr/bin/flock", {pty_->SlavePath(), "sleep", "30"});
    QTRY_VERIFY(!PortIsFree());
    const QRegularExpression busy(QStringLiteral(
        "^Порт COM241 занят: .+/ttyV0 открыт программой (flock|sleep) \\(pid \\d+\\)$"));

    const dln7w::PortChoice choice = session_->ScanPorts();
    QVERIFY(Items(choice).filter(QStringLiteral("COM241")).isEmpty());
    const QStringList scanned = log_->Messages();
    QCOMPARE(scanned.size(), 2);
    QCOMPARE(scanned[0], QStringLiteral("Нет доступных COM-портов!"));
    QVERIFY2(busy.match(scanned[1]).hasMatch(), qPrintable(scanned[1]));

    // Chosen before another program took it: the failure, then who holds it.
    session_->SetPortNumber(241);
    QVERIFY(!Connect());
    const QStringList connecting = log_->Messages();
    QCOMPARE(connecting.size(), 2);
    QCOMPARE(connecting[0],
             QStringLiteral("Ошибка подключения к COM241 :Невозможно открыть порт!"));
    QVERIFY2(busy.match(connecting[1]).hasMatch(), qPrintable(connecting[1]));
}

// A panel killed with SIGKILL removes nothing: its link and lock file stay, only its lock goes
// when the kernel closes the file. That alone takes its port off the list, and the scans' own
// looks at the lock files start no further scans.
void SessionTest::killedPanelsPortLeavesTheList() {
    dln7w::test::PtyPair second;
    folder_->Register(second, 1);
    const dln7w::PortChoice both = session_->ScanPorts();
    QCOMPARE(both.Ports.size(), std::size_t{2});
    QList<dln7w::PortChoice> changes;
    connect(session_.get(), &ConsoleSession::PortsChanged, session_.get(),
            [&changes](const dln7w::PortChoice& choice) { changes << choice; });
    int stateChanges = 0;  // a scan makes two: busy, then done
    connect(session_.get(), &ConsoleSession::StateChanged, session_.get(),
            [&stateChanges] { ++stateChanges; });
    folder_->Abandon(1);
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes[0].Ports.size(), std::size_t{1});
    QVERIFY(Items(changes[0])[0].startsWith(QStringLiteral("COM241 ")));
    const int settled = stateChanges;
    QTest::qWait(1000);  // more than three times the settling delay
    QCOMPARE(stateChanges, settled);
    QCOMPARE(changes.size(), 1);
}

void SessionTest::bytesFromThePanelAreLogged() {
    QVERIFY(Connect());
    pty_->Write({0x01, 0x02, 0x0A, 0x6E, 0xFF});
    QTRY_COMPARE(log_->Messages(),
                 (QStringList{ConnectedLine, ReplyPrefix + QStringLiteral("01 02 0A 6E FF ")}));
    QCOMPARE(session_->ReceivedBytesLogged(), uint64_t{5});
}

// A pseudo-terminal never reports a line error, so the line is told them through the seam.
void SessionTest::lineErrorsAreToldOnceASecondAtMost() {
    using dln7w::LineError;
    using dln7w::LineEvent;
    using Tell = dln7w::SessionTestSeam;
    QVERIFY(Connect());
    const auto* delay = session_->findChild<QTimer*>(QStringLiteral("lineErrorDelay"));
    QVERIFY(delay != nullptr);
    const auto errors = [](dln7w::LineErrors seen) {
        return dln7w::LineStatus{LineEvent::Error, {}, seen};
    };
    // The first is told at once.
    Tell::TellLine(*session_, errors(LineError::Framing));
    QCOMPARE(log_->Last(), QStringLiteral("Ошибки приёма: кадр 1"));
    // What follows within the second is counted and told once the second is over.
    Tell::TellLine(*session_, errors(LineError::Framing | LineError::Parity));
    Tell::TellLine(*session_, errors(LineError::Framing));
    Tell::TellLine(*session_, {LineEvent::CtsChange, dln7w::ModemLine::Cts, {}});  // no error
    QVERIFY(delay->isActive());
    QCOMPARE(log_->Messages().size(), 2);
    QTRY_COMPARE(log_->Last(), QStringLiteral("Ошибки приёма: кадр 2, чётность 1"));
    QCOMPARE(log_->Messages().size(), 3);
    // Errors still waiting when the port closes are told before it.
    Tell::TellLine(*session_, errors(LineError::Overrun | LineError::InputOverflow));
    session_->Disconnect();
    QCOMPARE(log_->Messages(),
             (QStringList{
                 QStringLiteral("Ошибки приёма: переполнение приёмника 1, переполнение буфера 1"),
                 DisconnectedLine}));
    QVERIFY(!delay->isActive());
}

void SessionTest::failedSendIsLogged() {
    QVERIFY(Connect());
    pty_->CloseMaster();
    // Until the owner thread hears of the loss the port counts as connected; sends go to the
    // writer, which fails on the dead line and then refuses every further request.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log_->Last().startsWith(QStringLiteral("Не удалось")) &&
           std::chrono::steady_clock::now() < deadline) {
        session_->SendCommand(dln7w::CmdDisplayOff, 0);
        std::this_thread::sleep_for(2ms);
    }
    QCOMPARE(log_->Last(), QStringLiteral("Не удалось отправить команду: 6E FF 00 00 93 "));
    QVERIFY(session_->Frames().Refused >= 1);
}

// Every frame taken is either written or told as dropped at the disconnect, however many
// still waited: the counts add up.
void SessionTest::framesTakenAreWrittenOrToldUnsent() {
    QVERIFY(Connect());
    // Nobody reads the master: the pty's buffer fills and frames wait in the writer.
    for (int i = 0; i < 40000; ++i) session_->SendCommandTo(dln7w::CmdDisplayGreen, 1, 7);
    const dln7w::FrameCounts sending = session_->Frames();
    QCOMPARE(sending.Accepted + sending.Refused, uint64_t{40000});
    QVERIFY(sending.Refused > 0);  // beyond a second of line time
    session_->Disconnect();
    const dln7w::FrameCounts closed = session_->Frames();
    QVERIFY(closed.Unsent > 0);
    QCOMPARE(closed.Written + closed.Unsent, closed.Accepted);
}

void SessionTest::unplugIsReportedOnceAndReconnectWorks() {
    QVERIFY(Connect());
    // A front end without a window hears of the loss as well.
    QSignalSpy lost(session_.get(), &ConsoleSession::ConnectionLost);
    pty_->CloseMaster();
    QTRY_VERIFY(!session_->Connected());
    // Whatever else the dead connection reported is handled by now.
    QCoreApplication::processEvents();
    QCOMPARE(log_->Messages(), (QStringList{ConnectedLine, LinkLostLine, DisconnectedLine}));
    QCOMPARE(lost.count(), 1);

    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    QVERIFY(Connect());
    QCOMPARE(log_->Messages(), QStringList{ConnectedLine});
    session_->SendCommand(dln7w::CmdDisplayGreen, 188);
    QCOMPARE(Wire(), QStringLiteral("6E FF 01 2F 63 "));
    session_->Disconnect();
    QCOMPARE(lost.count(), 1);  // an ordinary disconnect is no loss
}

// The dialog's OK: the test stops, takes the new settings, starts its count-down afresh from the
// start number; ticked off, it stays stopped.
void SessionTest::applyingRestartsTheCountdownAndTickingOffStops() {
    // The longest period the timer service takes, about 17 minutes: only the apply's own tick
    // sends.
    constexpr auto Never = static_cast<int32_t>(dln7w::TimerService::MaxPeriodMs);
    QVERIFY(Connect(5));
    session_->ApplyLoadTest({true, Never, Never, 1, 20});
    // Green 20 to 5: 20 << 6 | 1 = 0x0501; 6E+05+01+05 = 0x79, 0x100-0x79 = 0x87.
    QCOMPARE(Wire(), QStringLiteral("6E 05 01 05 87 "));
    QVERIFY(session_->LoadTestRunning());
    session_->ApplyLoadTest({true, Never, Never, 0, 5});
    // Red 5: 5 << 6 | 2 = 0x0142; 6E+05+42+01 = 0xB6, 0x100-0xB6 = 0x4A.
    QCOMPARE(Wire(), QStringLiteral("6E 05 42 01 4A "));
    session_->ApplyLoadTest({false, Never, Never, 0, 5});
    QVERIFY(session_->LoadTestTimersStopped());
    QVERIFY(pty_->ReadFor(50ms).empty());
}

// A link lost while the dialog was open, then its OK with the test ticked: no timers start on
// the closed port (they would send into the next connection's first moments).
void SessionTest::loadTestRunsOnlyOnAnOpenPort() {
    QVERIFY(Connect());
    pty_->CloseMaster();
    QTRY_VERIFY(!session_->Connected());
    session_->ApplyLoadTest({true, 1000, 3, 0, 88});
    QVERIFY(session_->LoadTestTimersStopped());
    QVERIFY(session_->CurrentLoadTestSettings().Enabled);  // stored as the operator chose

    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    QVERIFY(Connect());
    QCOMPARE(log_->Messages(), QStringList{ConnectedLine});
    QVERIFY(pty_->ReadFor(100ms).empty());
    QVERIFY(!session_->CurrentLoadTestSettings().Enabled);  // every connect resets the test
}

void SessionTest::disconnectStopsTheLoadTestFirst() {
    QVERIFY(Connect(5));
    session_->ApplyLoadTest({true, 50, 5, 0, 88});
    QVERIFY(session_->LoadTestRunning());
    QTRY_VERIFY(log_->Messages().size() > 5);
    session_->Disconnect();
    QVERIFY(session_->LoadTestTimersStopped());
    QVERIFY(!session_->Connected());
    const QStringList after = log_->Messages();
    QCOMPARE(after.last(), DisconnectedLine);
    for (const QString& line : after) {
        QVERIFY2(line.startsWith(SentPrefix) || line == DisconnectedLine ||
                     line.startsWith(QStringLiteral("Не отправлено команд при отключении: ")),
                 qPrintable(line));
    }
}

void SessionTest::endingTheSessionReleasesThePort() {
    QVERIFY(Connect());
    session_->ApplyLoadTest({true, 50, 5, 0, 88});
    QVERIFY(!PortIsFree());
    log_.reset();
    session_.reset();  // no close first: the port is still closed before the driver goes
    QVERIFY(PortIsFree());
}

// The journal cannot be written (a file stands where its folder's parent should be): the line
// that says so comes back after every clear of the view, until writing resumes.
void SessionTest::journalTroubleIsToldAgainAfterEveryClear() {
    const dln7w::test::TempDir scratch;
    const std::string blocker = scratch.Path() + "/state";
    std::ofstream(blocker) << "not a folder";
    dln7w::SessionSetup setup;
    setup.Journal.Folder = blocker + "/dln7w-console";
    setup.Journal.RetryEvery = 50ms;
    Restart(setup);
    session_->AddLog(u"to be written");
    const QString trouble = QStringLiteral("Журнал не записывается: %1: ")
                                .arg(QString::fromStdString(setup.Journal.Folder));
    QTRY_VERIFY(!log_->Messages().filter(trouble).isEmpty());
    const QString told = log_->Messages().filter(trouble).first();

    QVERIFY(Connect());
    QCOMPARE(log_->Messages(), (QStringList{told, ConnectedLine}));
    session_->Disconnect();
    QCOMPARE(log_->Messages(), (QStringList{told, DisconnectedLine}));

    std::filesystem::remove(blocker);
    QTRY_VERIFY(!log_->Messages().filter(QStringLiteral("Журнал снова записывается: ")).isEmpty());
    QVERIFY(Connect());
    QCOMPARE(log_->Messages(), QStringList{ConnectedLine});
}

// A peer floods the port: the view shows every byte as before; the journal writes them up to
// its rate and counts the rest, and what it holds adds up to what was received.
void SessionTest::receivedFloodIsCountedInTheJournal() {
    const dln7w::test::TempDir scratch;
    dln7w::SessionSetup setup;
    setup.Journal.Folder = scratch.Path() + "/journal";
    setup.Journal.ReceivedBytesPerSecond = 4096;  // a flood however slowly a loaded machine reads
    Restart(setup);
    QVERIFY(Connect());
    constexpr uint64_t Flood = 256 * 1024;
    const std::vector<uint8_t> burst(4096, 0x5A);
    for (uint64_t sent = 0; sent < Flood; sent += burst.size()) pty_->Write(burst);
    QTRY_COMPARE(session_->ReceivedBytesLogged() + session_->ReceivedBytesDropped(), Flood);
    const uint64_t logged = session_->ReceivedBytesLogged();
    const QString shown = ReplyPrefix;
    const QString counted = QStringLiteral("Не записано в журнал принятых байт: ");
    // Each byte is shown as "5A ".
    const auto bytesIn = [&](const QStringList& messages) {
        uint64_t bytes = 0;
        for (const QString& m : messages) {
            if (m.startsWith(shown))
                bytes += static_cast<uint64_t>(m.size() - shown.size()) / 3;
            else if (m.startsWith(counted))
                bytes += m.mid(counted.size()).toULongLong();
        }
        return bytes;
    };
    // A flood reaches the view a slice per turn of the event loop.
    QTRY_COMPARE(bytesIn(log_->Messages()), logged);
    QVERIFY(log_->Messages().filter(counted).isEmpty());

    log_.reset();
    session_.reset();  // the journal writes what it holds
    QStringList journal;
    for (const auto& entry : std::filesystem::directory_iterator(setup.Journal.Folder)) {
        QFile file(QString::fromStdString(entry.path().string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        journal << dln7w::test::Unstamped(
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    }
    QVERIFY(!journal.filter(counted).isEmpty());
    QCOMPARE(bytesIn(journal), logged);
}

// The owner thread falls behind again and again while a peer floods: the bytes the reader had
// to drop are told in one line a second, not one per read, and add up to what was dropped.
void SessionTest::droppedBytesAreToldOnceASecond() {
    dln7w::SessionSetup setup;
    setup.ReceiveLimit = 4096;
    Restart(setup);
    QVERIFY(Connect());
    const QString notShown = QStringLiteral("Не показано принятых байт: ");
    QStringList told;
    connect(&session_->Log(), &dln7w::ConsoleLog::LinesReady, this, [&](const QString& lines) {
        told << dln7w::test::Unstamped(lines.split(QLatin1Char('\n'))).filter(notShown);
    });
    const std::vector<uint8_t> burst(64 * 1024, 0x5A);
    constexpr int Rounds = 20;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < Rounds; ++round) {
        // The owner thread handles nothing while the peer writes and the reader reads.
        pty_->Write(burst);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (pty_->DeviceInputQueued() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        QTest::qWait(20);
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    QTest::qWait(100);
    session_->Disconnect();  // what the reader still held back is told now
    QCOMPARE(session_->ReceivedBytesLogged() + session_->ReceivedBytesDropped(),
             uint64_t{Rounds} * burst.size());
    QVERIFY(session_->ReceivedBytesDropped() > 0);
    session_->FlushLog();
    uint64_t sum = 0;
    for (const QString& line : told) sum += line.mid(notShown.size()).toULongLong();
    QCOMPARE(sum, session_->ReceivedBytesDropped());
    QVERIFY2(told.size() <= static_cast<int>(seconds) + 2,
             qPrintable(QStringLiteral("%1 lines in %2 s").arg(told.size()).arg(seconds)));
}

void SessionTest::refusedSettingIsTold_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("told");  // empty: taken without a word
    const QByteArray lines = "DLN7W_LOG_LINES";
    const QByteArray limit = "DLN7W_JOURNAL_LIMIT_MIB";
    const QString linesDefault = QStringLiteral(" не принято: используется 100000");
    const QString limitDefault = QStringLiteral(" не принято: используется 1024");
    QTest::newRow("lines taken") << lines << QByteArray("20000") << QString();
    QTest::newRow("lines empty, as if unset") << lines << QByteArray("") << QString();
    for (const char* bad :
         {"0", "-5", "abc", "18446744073709551616", "2147483648", "+5", " 12", "0x10", "1e3"}) {
        QTest::addRow("lines \"%s\"", bad)
            << lines << QByteArray(bad)
            << QStringLiteral("DLN7W_LOG_LINES=") + QString::fromLatin1(bad) + linesDefault;
    }
    QTest::newRow("limit taken") << limit << QByteArray("12") << QString();
    // The most the journal's arithmetic allows: 2^30 MiB.
    QTest::newRow("limit largest") << limit << QByteArray("1073741824") << QString();
    for (const char* bad : {"0", "-5", "abc", "18446744073709551616", "1073741825", "12 "}) {
        QTest::addRow("limit \"%s\"", bad)
            << limit << QByteArray(bad)
            << QStringLiteral("DLN7W_JOURNAL_LIMIT_MIB=") + QString::fromLatin1(bad) + limitDefault;
    }
}

// A value the console cannot use: one line in the log and on standard error names it and
// what is used instead.
void SessionTest::refusedSettingIsTold() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QString, told);
    const dln7w::test::TempDir scratch;
    const std::string errors = scratch.Path() + "/stderr";
    qputenv(name.constData(), value);
    {
        // Standard error into a file while the session is made.
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
        Restart({});
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    qunsetenv(name.constData());
    QFile file(QString::fromStdString(errors));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromLocal8Bit(file.readAll());
    if (told.isEmpty()) {
        QCOMPARE(log_->Messages(), QStringList());
        QCOMPARE(written, QString());
    } else {
        QCOMPARE(log_->Messages(), QStringList{told});
        QCOMPARE(written, QStringLiteral("dln7w-console: ") + told + "\n");
    }
}

QTEST_GUILESS_MAIN(SessionTest)
#include "SessionTest.moc"
