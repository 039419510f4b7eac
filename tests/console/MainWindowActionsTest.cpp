// The main window's clicks reaching the session, over a pseudo-terminal registered as virtual
// port COM241: the test clicks the real widgets, plays the panel on the pty master and reads the
// log view; and which controls each state enables.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "console/MainWindow.h"
#include "console/SegmentTile.h"
#include "console/WindowTestSupport.h"
#include "platform/OwnerQueue.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"
#include "texts/OperatorTexts.h"

using namespace std::chrono_literals;
using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::ConnectedLine;
using dln7w::test::Control;
using dln7w::test::DisconnectedLine;
using dln7w::test::HexOf;
using dln7w::test::IsolatedPortRoots;
using dln7w::test::PortIsFree;
using dln7w::test::SentPrefix;

class MainWindowActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void connectEnablesTheCommands();
    void greenFrame_data();
    void greenFrame();
    void commandButtons_data();
    void commandButtons();
    void segmentTiles();
    void newAddress_data();
    void newAddress();
    void disabledButtonsSendNothing();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void runningLoadTestShowsOnItsButton();
    void loadTestThatNeverTicksDoesNotShowOnItsButton();
    void failedConnectLeavesTheAddressEnabled();
    void disconnectLeavesTheAddressEnabled();
    void unplugEnablesTheConnectControls();
    void linkLostWhileTheDialogIsOpenStartsNothing();
    void closingTheWindowClosesThePort();
    void portsThatComeAndGoRefillTheSelector();
    void portsAreScannedRightAfterTheFirstFrame();
    void portsAreScannedWithoutAFrameToo();

  private:
    void ConnectTo(bool broadcast, int address = 0);
    QString Wire() { return HexOf(pty_->Read(5, 5s)); }
    // Whether the session's settling delay after device events ran out within a deadline; the
    // session has acted on it by then.
    bool RescanDelayEnds() {
        auto* delay = session_->findChild<QTimer*>(QStringLiteral("rescanDelay"));
        QSignalSpy ended(delay, &QTimer::timeout);
        return ended.wait(5000);
    }

    QStringList LogMessages() { return dln7w::test::LogMessages(*w_, *session_); }
    QString LastMessage() {
        const QStringList all = LogMessages();
        return all.isEmpty() ? QString() : all.last();
    }
    template <class T>
    T* C(const char* name) {
        return Control<T>(*w_, name);
    }

    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<dln7w::test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
};

void MainWindowActionsTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    const int com = folder_->Register(*pty_);
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
    session_->SetPortNumber(com);  // after the start's port scan
    QCOMPARE(session_->PortNumber(), 241);
}

void MainWindowActionsTest::cleanup() {
    w_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

// The window's first frame comes before the port scan; right after it, the selector holds what
// the scan found, as it did when the scan ran before the window showed: the panel listed with
// its description, selected, and named in the selector's tooltip.
void MainWindowActionsTest::portsAreScannedRightAfterTheFirstFrame() {
    ConsoleSession session(IsolatedPortRoots());
    MainWindow w(session);
    struct FirstFrame : QObject {
        const MainWindow* window = nullptr;
        int frames = 0;
        bool startedBefore = true;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && frames++ == 0)
                startedBefore = window->HasStarted();
            return QObject::eventFilter(watched, event);
        }
    } first;
    first.window = &w;
    w.installEventFilter(&first);
    w.show();
    QVERIFY(!w.HasStarted());
    QCOMPARE(session.PortNumber(), 0);  // no scan yet
    QVERIFY(QTest::qWaitFor([&w] { return w.HasStarted(); }, 10000));
    QVERIFY(first.frames > 0);
    QVERIFY(!first.startedBefore);
    const QString panel = QStringLiteral("COM241 (Виртуальное табло ДЛН-7W, ttyV0)");
    auto* ports = Control<QComboBox>(w, "cbComPort");
    QCOMPARE(ports->count(), 1);
    QCOMPARE(ports->currentText(), panel);
    QCOMPARE(ports->toolTip(), panel);
    QCOMPARE(session.PortNumber(), 241);
    QCOMPARE(session.TargetAddress(), uint8_t{255});
    QVERIFY(Control<QPushButton>(w, "btnConnect")->isEnabled());
    // What a scan finds now, the selector shows.
    const dln7w::PortChoice again = session.ScanPorts();
    QCOMPARE(again.Selected, ports->currentIndex());
    QCOMPARE(QString::fromStdString(dln7w::PortEntryText(again.Ports.at(0))), panel);
}

// A window that is shown but not painted (mapped minimized, or behind others) still starts its
// session soon after.
void MainWindowActionsTest::portsAreScannedWithoutAFrameToo() {
    ConsoleSession session(IsolatedPortRoots());
    MainWindow w(session);
    w.setUpdatesEnabled(false);  // no paint event reaches it
    w.show();
    QVERIFY(QTest::qWaitFor([&w] { return w.HasStarted(); }, 10000));
    QCOMPARE(Control<QComboBox>(w, "cbComPort")->count(), 1);
    QCOMPARE(session.PortNumber(), 241);
}

void MainWindowActionsTest::ConnectTo(bool broadcast, int address) {
    if (C<QCheckBox>("cbBroadCast")->isChecked() != broadcast)
        QTest::mouseClick(C<QCheckBox>("cbBroadCast"), Qt::LeftButton);
    C<QComboBox>("cbAddress")->setCurrentIndex(address);
    QTest::mouseClick(C<QPushButton>("btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
}

void MainWindowActionsTest::connectEnablesTheCommands() {
    ConnectTo(true);
    QTRY_COMPARE(LogMessages(), QStringList{ConnectedLine});
    QVERIFY(!C<QPushButton>("btnConnect")->isEnabled());
    QVERIFY(C<QPushButton>("btnDisconnect")->isEnabled());
    QVERIFY(!C<QComboBox>("cbAddress")->isEnabled());
    QVERIFY(C<QPushButton>("btnDisplayGreen")->isEnabled());
    QVERIFY(C<dln7w::SegmentTile>("BtnSegA1")->isEnabled());
    QVERIFY(w_->updatesEnabled());
}

void MainWindowActionsTest::greenFrame_data() {
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("frame");
    // 188 << 6 | 1 = 0x2F01, little-endian; 6E+FF+01+2F = 0x19D, 0x100-0x9D = 0x63.
    QTest::newRow("broadcast") << true << 0 << "6E FF 01 2F 63 ";
    // 6E+05+01+2F = 0xA3, 0x100-0xA3 = 0x5D.
    QTest::newRow("address 5") << false << 5 << "6E 05 01 2F 5D ";
}

void MainWindowActionsTest::greenFrame() {
    QFETCH(bool, broadcast);
    QFETCH(int, address);
    QFETCH(QString, frame);
    QCOMPARE(C<QLineEdit>("edDispValue")->text(), QStringLiteral("188"));
    ConnectTo(broadcast, address);
    QTest::mouseClick(C<QPushButton>("btnDisplayGreen"), Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(LastMessage(), SentPrefix + frame);
}

void MainWindowActionsTest::commandButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
    // Broadcast, value 0 unless noted: 6E+FF = 0x16D, so the checksum is 0x93 - command.
    QTest::newRow("off") << "btnDisplayOff"
                         << "6E FF 00 00 93 ";
    // Red 188: 188 << 6 | 2 = 0x2F02; 6D+02+2F = 0x9E, 0x100-0x9E = 0x62.
    QTest::newRow("red") << "btnDisplayRed"
                         << "6E FF 02 2F 62 ";
    QTest::newRow("address") << "btnDrawAddr"
                             << "6E FF 30 00 63 ";
    QTest::newRow("eights") << "btnDraw88"
                            << "6E FF 31 00 62 ";
    QTest::newRow("dashes") << "btnDrawMinus"
                            << "6E FF 32 00 61 ";
    QTest::newRow("firmware") << "btnDrawVer"
                              << "6E FF 33 00 60 ";
}

void MainWindowActionsTest::commandButtons() {
    QFETCH(QString, button);
    QFETCH(QString, frame);
    ConnectTo(true);
    QTest::mouseClick(w_->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(LastMessage(), SentPrefix + frame);
}

void MainWindowActionsTest::segmentTiles() {
    // Command 32 + Tag with value 0: 6E+FF+20 = 0x18D, so the checksum is 0x73 - Tag.
    const char* const frames[dln7w::SegmentCount] = {
        "6E FF 20 00 73 ", "6E FF 21 00 72 ", "6E FF 22 00 71 ", "6E FF 23 00 70 ",
        "6E FF 24 00 6F ", "6E FF 25 00 6E ", "6E FF 26 00 6D ", "6E FF 27 00 6C ",
        "6E FF 28 00 6B ", "6E FF 29 00 6A ", "6E FF 2A 00 69 ", "6E FF 2B 00 68 ",
        "6E FF 2C 00 67 ", "6E FF 2D 00 66 ", "6E FF 2E 00 65 ", "6E FF 2F 00 64 ",
    };
    ConnectTo(true);
    const auto tiles = w_->findChildren<dln7w::SegmentTile*>();
    QCOMPARE(tiles.size(), dln7w::SegmentCount);
    for (dln7w::SegmentTile* tile : tiles) {
        QTest::mouseClick(tile, Qt::LeftButton);
        const QString frame = QLatin1String(frames[tile->Segment()]);
        QVERIFY2(Wire() == frame, qPrintable(tile->objectName()));
        QTRY_COMPARE(LastMessage(), SentPrefix + frame);
    }
}

void MainWindowActionsTest::newAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");
    // Not a whole number: value 0. 6E+FF+0C = 0x179, 0x100-0x79 = 0x87.
    QTest::newRow("empty") << ""
                           << "6E FF 0C 00 87 ";
    QTest::newRow("1.5") << "1.5"
                         << "6E FF 0C 00 87 ";
    // 7 << 6 | 12 = 0x1CC.
    QTest::newRow("7") << "7"
                       << "6E FF CC 01 C6 ";
    // 1500 mod 1024 = 476; 476 << 6 | 12 = 0x770C.
    QTest::newRow("1500") << "1500"
                          << "6E FF 0C 77 10 ";
}

void MainWindowActionsTest::newAddress() {
    QFETCH(QString, text);
    QFETCH(QString, frame);
    ConnectTo(true);
    C<QLineEdit>("edNewAddr")->setText(text);
    QTest::mouseClick(C<QPushButton>("btnNewAddr"), Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(LastMessage(), SentPrefix + frame);
}

void MainWindowActionsTest::disabledButtonsSendNothing() {
    QVERIFY(!C<QPushButton>("btnDisplayOff")->isEnabled());
    QTest::mouseClick(C<QPushButton>("btnDisplayOff"), Qt::LeftButton);  // no click arrives
    QTest::mouseClick(C<dln7w::SegmentTile>("BtnSegD1"), Qt::LeftButton);
    QVERIFY(LogMessages().isEmpty());
    ConnectTo(true);
    QTest::mouseClick(C<QPushButton>("btnDrawAddr"), Qt::LeftButton);
    QCOMPARE(Wire(), QStringLiteral("6E FF 30 00 63 "));
}

void MainWindowActionsTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void MainWindowActionsTest::enterPressesTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ConnectTo(true);
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    for (const char* name : {"btnDrawAddr", "BtnSegA1"}) {
        auto* button = C<QAbstractButton>(name);
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Address (48) and segment A1 (32) to all panels; the press is drawn before it acts.
        const QString frame = QLatin1String(
            std::string_view(name) == "btnDrawAddr" ? "6E FF 30 00 63 " : "6E FF 20 00 73 ");
        QString wire;
        QTRY_COMPARE((wire += HexOf(pty_->ReadFor(20ms)), wire), frame);
    }
}

// While the load test runs its "..." button stays pressed and says so when hovered.
void MainWindowActionsTest::runningLoadTestShowsOnItsButton() {
    ConnectTo(true);
    auto* button = C<QPushButton>("btnTest");
    QVERIFY(!button->isChecked());
    session_->ApplyLoadTest({true, 1000, 3, 0, 88});
    QVERIFY(button->isChecked());
    QCOMPARE(button->toolTip(),
             QStringLiteral("Идёт нагрузочный тест: интервал 1000 мс, пауза 3 мс"));
    QTest::mouseClick(C<QPushButton>("btnDisconnect"), Qt::LeftButton);
    QVERIFY(!button->isChecked());
    QCOMPARE(button->toolTip(), QStringLiteral("Нагрузочный тест"));
}

// Periods the timer service refuses (negative ones typed or pasted into the dialog) leave their
// timers stopped: the button shows a test only while some timer of it ticks.
void MainWindowActionsTest::loadTestThatNeverTicksDoesNotShowOnItsButton() {
    ConnectTo(true);
    auto* button = C<QPushButton>("btnTest");
    session_->ApplyLoadTest({true, -1, -1, 0, 88});
    QVERIFY(!session_->LoadTestRunning());
    QVERIFY(!button->isChecked());
    QCOMPARE(button->toolTip(), QStringLiteral("Нагрузочный тест"));
    // With a pause the service takes, the random frames run, and the button says so.
    session_->ApplyLoadTest({true, -1, 3, 0, 88});
    QVERIFY(button->isChecked());
    QCOMPARE(button->toolTip(),
             QStringLiteral("Идёт нагрузочный тест: интервал -1 мс, пауза 3 мс"));
}

void MainWindowActionsTest::failedConnectLeavesTheAddressEnabled() {
    // The registered link now points nowhere. (Closing the pty would free its number for the
    // next pty of any program, which the link would then name.)
    const std::string link = folder_->Folder() + "/ttyV0";
    QVERIFY(std::filesystem::remove(link));
    std::filesystem::create_symlink(folder_->Folder() + "/gone", link);
    QTest::mouseClick(C<QCheckBox>("cbBroadCast"), Qt::LeftButton);
    QVERIFY(!C<QComboBox>("cbAddress")->isEnabled());
    QTest::mouseClick(C<QPushButton>("btnConnect"), Qt::LeftButton);
    QVERIFY(!session_->Connected());
    QTRY_COMPARE(
        LogMessages(),
        QStringList{QStringLiteral("Ошибка подключения к COM241 :Невозможно открыть порт!")});
    QVERIFY(C<QCheckBox>("cbBroadCast")->isChecked());
    QVERIFY(C<QComboBox>("cbAddress")->isEnabled());
    QVERIFY(C<QPushButton>("btnConnect")->isEnabled());
    QVERIFY(!C<QPushButton>("btnDisconnect")->isEnabled());
}

void MainWindowActionsTest::disconnectLeavesTheAddressEnabled() {
    ConnectTo(true, 5);
    QTest::mouseClick(C<QPushButton>("btnDisconnect"), Qt::LeftButton);
    QVERIFY(!session_->Connected());
    QTRY_COMPARE(LogMessages(), QStringList{DisconnectedLine});
    QVERIFY(C<QCheckBox>("cbBroadCast")->isChecked());
    QVERIFY(C<QComboBox>("cbAddress")->isEnabled());
    QVERIFY(!C<QPushButton>("btnDisplayGreen")->isEnabled());
    // The next connect still targets every panel.
    QTest::mouseClick(C<QPushButton>("btnConnect"), Qt::LeftButton);
    QTest::mouseClick(C<QPushButton>("btnDisplayGreen"), Qt::LeftButton);
    QCOMPARE(Wire(), QStringLiteral("6E FF 01 2F 63 "));
}

void MainWindowActionsTest::unplugEnablesTheConnectControls() {
    ConnectTo(true);
    pty_->CloseMaster();
    QTRY_VERIFY(!session_->Connected());
    QVERIFY(C<QPushButton>("btnConnect")->isEnabled());
    QVERIFY(!C<QPushButton>("btnDisconnect")->isEnabled());
    QVERIFY(!C<QPushButton>("btnDisplayGreen")->isEnabled());
    QVERIFY(
        C<QComboBox>("cbAddress")->isEnabled());  // the whole connect group, as after a disconnect
}

// The operator ticks the load test while the link goes away: OK must not start timers on the
// closed port (they would send into the next connection's first moments).
void MainWindowActionsTest::linkLostWhileTheDialogIsOpenStartsNothing() {
    ConnectTo(true);
    bool done = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        pty_->CloseMaster();
        QTRY_VERIFY(!session_->Connected());
        dialog->findChild<QGroupBox*>(QStringLiteral("gbOptions"))->setChecked(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        done = true;
    });
    QTest::mouseClick(C<QPushButton>("btnTest"), Qt::LeftButton);
    QVERIFY(done);
    QVERIFY(session_->LoadTestTimersStopped());
    QVERIFY(session_->CurrentLoadTestSettings().Enabled);  // stored as the operator chose

    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    QTest::mouseClick(C<QPushButton>("btnConnect"), Qt::LeftButton);
    QTRY_COMPARE(LogMessages(), QStringList{ConnectedLine});
    QVERIFY(pty_->ReadFor(100ms).empty());
}

void MainWindowActionsTest::closingTheWindowClosesThePort() {
    ConnectTo(true);
    QVERIFY(!PortIsFree());
    QVERIFY(w_->close());
    QVERIFY(!session_->PortOpen());
    QTRY_COMPARE(LastMessage(), DisconnectedLine);
    QVERIFY(PortIsFree());
}

void MainWindowActionsTest::portsThatComeAndGoRefillTheSelector() {
    auto* box = C<QComboBox>("cbComPort");
    QCOMPARE(box->count(), 1);
    dln7w::test::PtyPair second;
    folder_->Register(second, 1);  // a second panel starts: COM242
    QTRY_COMPARE(box->count(), 2);
    QVERIFY(box->currentText().startsWith(QStringLiteral("COM241 ")));  // the choice stays
    folder_->Unregister(1);
    QTRY_COMPARE(box->count(), 1);
    QVERIFY(LogMessages().isEmpty());  // nothing to tell while a port is left

    // Nothing changes under a connection; the list catches up when it ends.
    ConnectTo(true);
    folder_->Register(second, 1);
    QVERIFY(RescanDelayEnds());  // the rescan it leads to has had its turn
    QCOMPARE(box->count(), 1);
    QTest::mouseClick(C<QPushButton>("btnDisconnect"), Qt::LeftButton);
    // At once when the change was seen under the connection; a loaded machine may see it later.
    QTRY_COMPARE(box->count(), 2);
    QVERIFY(box->currentText().startsWith(QStringLiteral("COM241 ")));

    // The panel behind the open port goes: the list catches up when the loss ends the link.
    ConnectTo(true);
    folder_->Unregister(0);
    QVERIFY(RescanDelayEnds());
    QCOMPARE(box->count(), 2);
    pty_->CloseMaster();
    QTRY_VERIFY(!session_->Connected());
    QTRY_COMPARE(box->count(), 1);

    // The last port goes: the operator is told once.
    folder_->Unregister(1);
    QTRY_COMPARE(box->count(), 0);
    QCOMPARE(LogMessages().count(QStringLiteral("Нет доступных COM-портов!")), 1);
}

QTEST_MAIN(MainWindowActionsTest)
#include "MainWindowActionsTest.moc"
