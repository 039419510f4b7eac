// The main window's actions over a pseudo-terminal registered as virtual port COM241: the test
// clicks the real widgets, plays the panel on the pty master and reads the log.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

#include "ConsoleTestSupport.h"
#include "comm/Comm32.h"
#include "console/ConsoleState.h"
#include "console/SegmentTile.h"
#include "console/LogView.h"
#include "console/TfmMain.h"
#include "platform/OwnerQueue.h"
#include "support/Pty.h"

using namespace std::chrono_literals;
using dln7w::TfmMain;
using dln7w::test::HexOf;
using dln7w::test::LastMessage;
using dln7w::test::LogMessages;
using dln7w::test::PortIsFree;

// Drives the main window with mouse clicks and direct handler calls, and checks both ends of the
// line: the bytes that reach the pty master and the text that lands in the log. Qt Test runs init
// before every test and data row, so each starts with a fresh port folder, pty pair and window.
// The usual path is ConnectTo, a click, Wire() against a five-byte frame, then a wait for the log
// line. Tests of a lost link close the master, and some then register a new pair under the same
// port number.
class TfmMainActionsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void connectLogsExactlyOneLine();
    void greenFrame_data();
    void greenFrame();
    void commandButtons_data();
    void commandButtons();
    void segmentTiles();
    void newAddress_data();
    void newAddress();
    void commandsWhileDisconnectedSendNothing();
    void failedConnectLeavesTheAddressEnabled();
    void disconnectLeavesTheAddressEnabled();
    void connectWithoutAnyPort();
    void bytesFromThePanelAreLogged();
    void failedSendIsLogged();
    void unplugIsReportedOnceAndReconnectWorks();
    void linkLostWhileTheDialogIsOpenStartsNothing();
    void closingTheWindowClosesThePortFirst();
    void destroyingTheWindowReleasesThePort();

  private:
    void ConnectTo(bool broadcast, int address = 0);
    // Five bytes is one whole frame: 6E, the address, the command word low byte first, and the
    // checksum. HexOf puts a space after each byte, so the expected strings end in one.
    QString Wire() { return HexOf(pty_->Read(5, 5s)); }

    // Declared in the order init fills them, so that plain destruction would also take the window
    // down before the pty and the folder.
    std::unique_ptr<dln7w::test::TempVirtualFolder> folder_;
    std::unique_ptr<dln7w::test::PtyPair> pty_;
    std::unique_ptr<TfmMain> w_;
};

void TfmMainActionsTest::init() {
    folder_ = std::make_unique<dln7w::test::TempVirtualFolder>();
    pty_ = std::make_unique<dln7w::test::PtyPair>();
    // The link has to exist before any connect, because the window opens the port by this number
    // alone.
    const int com = folder_->Register(*pty_);
    w_ = std::make_unique<TfmMain>();
    w_->show();
    dln7w::PortNumber = com;  // after the show event, which may scan for ports
    // The expected log texts spell out COM241, so a different number would fail them with a less
    // direct message.
    QCOMPARE(dln7w::PortNumber, 241);
}

// The window goes first: its destruction closes the port, and the pty and the registered link
// should still be there when it does.
void TfmMainActionsTest::cleanup() {
    w_.reset();
    pty_.reset();
    folder_.reset();
}

// Connects the way an operator would. A click toggles the broadcast box, so it is made only when
// the box differs from the wanted state.
void TfmMainActionsTest::ConnectTo(bool broadcast, int address) {
    if (w_->cbBroadCast->isChecked() != broadcast)
        QTest::mouseClick(w_->cbBroadCast, Qt::LeftButton);
    // The index doubles as the panel address: index 5 puts 05 in the second byte of the frame.
    // With broadcast ticked that byte is FF whatever the index.
    w_->cbAddress->setCurrentIndex(address);
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QVERIFY(w_->Comm->Connected());
}

void TfmMainActionsTest::connectLogsExactlyOneLine() {
    // This line must be gone after the connect. The whole list is compared below, so the test also
    // shows that connecting clears the log.
    w_->AddLog(QStringLiteral("before"));
    ConnectTo(true);
    QTRY_COMPARE(LogMessages(*w_), QStringList{QStringLiteral("Подключено к COM241")});
    QVERIFY(!w_->btnConnect->isEnabled());
    QVERIFY(w_->btnDisconnect->isEnabled());
    QVERIFY(!w_->cbAddress->isEnabled());
    QVERIFY(w_->btnDisplayGreen->isEnabled());
    QVERIFY(w_->BtnSeg[0]->isEnabled());
    // Fails if the connect leaves repainting of the window switched off.
    QVERIFY(w_->updatesEnabled());
}

void TfmMainActionsTest::greenFrame_data() {
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("frame");
    // 188 << 6 | 1 = 0x2F01, little-endian; 6E+FF+01+2F = 0x19D, 0x100-0x9D = 0x63.
    QTest::newRow("broadcast") << true << 0 << "6E FF 01 2F 63 ";
    // 6E+05+01+2F = 0xA3, 0x100-0xA3 = 0x5D.
    QTest::newRow("address 5") << false << 5 << "6E 05 01 2F 5D ";
}

void TfmMainActionsTest::greenFrame() {
    QFETCH(bool, broadcast);
    QFETCH(int, address);
    QFETCH(QString, frame);
    // The expected frames carry the value 188, so the field's starting text is checked before it
    // is relied on.
    QCOMPARE(w_->edDispValue->text(), QStringLiteral("188"));
    ConnectTo(broadcast, address);
    QTest::mouseClick(w_->btnDisplayGreen, Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    // The wire is read first and the log is then polled, since the log line may come later than
    // the bytes.
    QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Отправлена команда: ") + frame);
}

void TfmMainActionsTest::commandButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
    // Broadcast, value 0 unless noted: 6E+FF = 0x16D, so the checksum is 0x93 - command.
    QTest::newRow("off") << "btnDisplayOff"
                         << "6E FF 00 00 93 ";
    // Red 188: 188 << 6 | 2 = 0x2F02; 6D+02+2F = 0x9E, 0x100-0x9E = 0x62.
    QTest::newRow("red") << "btnDisplayRed"
                         << "6E FF 02 2F 62 ";
    // The four draw commands run from 0x30 to 0x33, so the checksum falls by one from row to row:
    // 0x93 - 0x30 = 0x63, down to 0x93 - 0x33 = 0x60.
    QTest::newRow("address") << "btnDrawAddr"
                             << "6E FF 30 00 63 ";
    QTest::newRow("eights") << "btnDraw88"
                            << "6E FF 31 00 62 ";
    QTest::newRow("dashes") << "btnDrawMinus"
                            << "6E FF 32 00 61 ";
    QTest::newRow("firmware") << "btnDrawVer"
                              << "6E FF 33 00 60 ";
}

void TfmMainActionsTest::commandButtons() {
    QFETCH(QString, button);
    QFETCH(QString, frame);
    ConnectTo(true);
    // The row holds the widget's object name, so renaming a button in the window breaks its row
    // here.
    QTest::mouseClick(w_->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Отправлена команда: ") + frame);
}

void TfmMainActionsTest::segmentTiles() {
    // Command 32 + Tag with value 0: 6E+FF+20 = 0x18D, so the checksum is 0x73 - Tag.
    const char* const frames[dln7w::SegmentCount] = {
        "6E FF 20 00 73 ", "6E FF 21 00 72 ", "6E FF 22 00 71 ", "6E FF 23 00 70 ",
        "6E FF 24 00 6F ", "6E FF 25 00 6E ", "6E FF 26 00 6D ", "6E FF 27 00 6C ",
        "6E FF 28 00 6B ", "6E FF 29 00 6A ", "6E FF 2A 00 69 ", "6E FF 2B 00 68 ",
        "6E FF 2C 00 67 ", "6E FF 2D 00 66 ", "6E FF 2E 00 65 ", "6E FF 2F 00 64 ",
    };
    ConnectTo(true);
    // One connection serves all the tiles. Each pass takes exactly one frame off the wire, so an
    // extra or missing frame would show up at the next tile.
    for (int tag = 0; tag < dln7w::SegmentCount; ++tag) {
        dln7w::TSegmentTile* tile = w_->BtnSeg[static_cast<std::size_t>(tag)];
        QTest::mouseClick(tile, Qt::LeftButton);
        // The index into BtnSeg is also the Tag: tile 10 sends 32 + 10 = 0x2A, with the checksum
        // 0x73 - 0x0A = 0x69.
        const QString frame = QLatin1String(frames[tag]);
        // The message names the tile that failed, which a plain comparison of two frames would
        // not.
        QVERIFY2(Wire() == frame, qPrintable(tile->objectName()));
        QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Отправлена команда: ") + frame);
    }
}

// The command word has ten bits of value above six bits of command, so a value of 1024 or more
// wraps around.
void TfmMainActionsTest::newAddress_data() {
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

// Only the low byte of the sum counts for the checksum. For 7, 6E+FF+CC+01 = 0x23A and 0x100-0x3A
// = 0xC6; for 1500, 6E+FF+0C+77 = 0x1F0 and 0x100-0xF0 = 0x10.
void TfmMainActionsTest::newAddress() {
    QFETCH(QString, text);
    QFETCH(QString, frame);
    ConnectTo(true);
    w_->edNewAddr->setText(text);
    QTest::mouseClick(w_->btnNewAddr, Qt::LeftButton);
    QCOMPARE(Wire(), frame);
    QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Отправлена команда: ") + frame);
}

void TfmMainActionsTest::commandsWhileDisconnectedSendNothing() {
    // The handlers are called directly because the disabled buttons would swallow a click. This
    // way the handlers' own behaviour without a connection is tested.
    w_->btnDisplayGreenClick();
    w_->btnNewAddrClick();
    w_->BtnSegClick(w_->BtnSeg[3]);
    w_->SendCommandTo(dln7w::CmdShowEights, 0, 7);
    QTest::mouseClick(w_->btnDisplayOff, Qt::LeftButton);  // disabled: no click arrives
    QVERIFY(LogMessages(*w_).isEmpty());
    // Nothing was queued for later either: the first frame on the wire is the one sent
    // after connecting.
    ConnectTo(true);
    QTest::mouseClick(w_->btnDrawAddr, Qt::LeftButton);
    QCOMPARE(Wire(), QStringLiteral("6E FF 30 00 63 "));
}

void TfmMainActionsTest::failedConnectLeavesTheAddressEnabled() {
    pty_.reset();  // the registered link now points nowhere
    // Ticking the box greys out the address list, which gives the failed connect a state to
    // change.
    QTest::mouseClick(w_->cbBroadCast, Qt::LeftButton);
    QVERIFY(!w_->cbAddress->isEnabled());
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QVERIFY(!w_->Comm->Connected());
    QTRY_COMPARE(LogMessages(*w_),
             QStringList{QStringLiteral("Ошибка подключения к COM241 :Невозможно открыть порт!")});
    // After the failure the box is still ticked and yet the address list is enabled; the two
    // checks pin that pair together.
    QVERIFY(w_->cbBroadCast->isChecked());
    QVERIFY(w_->cbAddress->isEnabled());
    QVERIFY(w_->btnConnect->isEnabled());
    QVERIFY(!w_->btnDisconnect->isEnabled());
}

void TfmMainActionsTest::disconnectLeavesTheAddressEnabled() {
    // Index 5 makes a mix-up visible: a frame sent to the list's address would read 05 and 5D
    // where FF and 63 are expected at the end.
    ConnectTo(true, 5);
    QTest::mouseClick(w_->btnDisconnect, Qt::LeftButton);
    QVERIFY(!w_->Comm->Connected());
    // The connect line is not in the list, because the disconnect button clears the log before it
    // disconnects.
    QTRY_COMPARE(LogMessages(*w_), QStringList{QStringLiteral("Отключено COM241: ")});
    QVERIFY(w_->cbBroadCast->isChecked());
    QVERIFY(w_->cbAddress->isEnabled());
    QVERIFY(!w_->btnDisplayGreen->isEnabled());
    // The next connect still targets every panel.
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QTest::mouseClick(w_->btnDisplayGreen, Qt::LeftButton);
    QCOMPARE(Wire(), QStringLiteral("6E FF 01 2F 63 "));
}

void TfmMainActionsTest::connectWithoutAnyPort() {
    // Replaces the number that init stored. With 0 there is no port to open, and the failure is
    // logged like that of any other port, under the name COM0.
    dln7w::PortNumber = 0;
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QTRY_COMPARE(LogMessages(*w_),
             QStringList{QStringLiteral("Ошибка подключения к COM0 :Невозможно открыть порт!")});
    QVERIFY(w_->btnConnect->isEnabled());
}

void TfmMainActionsTest::bytesFromThePanelAreLogged() {
    ConnectTo(true);
    // Written in one go and expected back as one log line. The 0A among the bytes must be shown as
    // hex and must not break the line.
    pty_->Write({0x01, 0x02, 0x0A, 0x6E, 0xFF});
    // The connect line and one reply. A reply split over two lines would make three.
    QTRY_COMPARE(LogMessages(*w_).size(), 2);
    QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Ответ устройства: 01 02 0A 6E FF "));
}

void TfmMainActionsTest::failedSendIsLogged() {
    ConnectTo(true);
    pty_->CloseMaster();
    // Until the owner thread hears of the loss the port counts as connected; sends go to the
    // writer, which fails on the dead line and then refuses every further request.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The loop sleeps and does not turn the event loop, so the window does not get to handle the
    // loss while it goes on sending. The time limit only ends the loop; the comparison after it
    // then reports the failure.
    while (!LastMessage(*w_).startsWith(QStringLiteral("Не удалось")) &&
           std::chrono::steady_clock::now() < deadline) {
        w_->btnDisplayOffClick();
        std::this_thread::sleep_for(2ms);
    }
    // QTRY_COMPARE checks once before it waits, so it finds the line the loop stopped at before
    // any later message about the loss is handled.
    QTRY_COMPARE(LastMessage(*w_),
             QStringLiteral("Не удалось отправить команду: 6E FF 00 00 93 "));
}

void TfmMainActionsTest::unplugIsReportedOnceAndReconnectWorks() {
    ConnectTo(true);
    pty_->CloseMaster();
    // Waiting here turns the event loop, which lets the window learn of the loss.
    QTRY_VERIFY(!w_->Comm->Connected());
    // Whatever else the dead connection reported is handled by now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The whole list is compared, so a second report of the same loss would fail. Unlike the
    // disconnect button, a lost link keeps the earlier lines.
    QTRY_COMPARE(LogMessages(*w_), (QStringList{QStringLiteral("Подключено к COM241"),
                                            QStringLiteral("Потеряна связь с COM241"),
                                            QStringLiteral("Отключено COM241: ")}));
    QVERIFY(w_->btnConnect->isEnabled());
    QVERIFY(!w_->btnDisconnect->isEnabled());
    QVERIFY(!w_->btnDisplayGreen->isEnabled());

    pty_ = std::make_unique<dln7w::test::PtyPair>();
    // Registers the new pair, which must come up as COM241 again because PortNumber is not set a
    // second time.
    folder_->Register(*pty_);
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QTRY_COMPARE(LogMessages(*w_), QStringList{QStringLiteral("Подключено к COM241")});
    QTest::mouseClick(w_->btnDisplayGreen, Qt::LeftButton);
    QCOMPARE(Wire(), QStringLiteral("6E FF 01 2F 63 "));
}

// The operator ticks the load test while the link goes away: OK must not start timers on the
// closed port (they would send into the next connection's first moments).
void TfmMainActionsTest::linkLostWhileTheDialogIsOpenStartsNothing() {
    ConnectTo(true);
    // A failed QVERIFY inside the closure returns from the closure alone; this flag tells the test
    // whether it ran to its end.
    bool done = false;
    // Set up before the click on btnTest, because that click returns only when the dialog is
    // closed. The timer fires in the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        pty_->CloseMaster();
        QTRY_VERIFY(!w_->Comm->Connected());
        dialog->findChild<QGroupBox*>(QStringLiteral("gbOptions"))->setChecked(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        done = true;
    });
    QTest::mouseClick(w_->btnTest, Qt::LeftButton);
    QVERIFY(done);
    QVERIFY(!w_->IntervalTimer->GetEnabled());
    QVERIFY(!w_->PauseTimer->GetEnabled());
    QVERIFY(w_->LoadTest->Settings.Enabled);  // stored as the operator chose

    pty_ = std::make_unique<dln7w::test::PtyPair>();
    folder_->Register(*pty_);
    QTest::mouseClick(w_->btnConnect, Qt::LeftButton);
    QTRY_COMPARE(LogMessages(*w_), QStringList{QStringLiteral("Подключено к COM241")});
    // Settings.Enabled is still true at this point, so silence on the new line shows that
    // connecting does not start the load test by itself.
    QVERIFY(pty_->ReadFor(100ms).empty());
}

void TfmMainActionsTest::closingTheWindowClosesThePortFirst() {
    ConnectTo(true);
    // Checked while connected, so that the later checks for a free port mean something.
    QVERIFY(!PortIsFree());
    QVERIFY(w_->close());
    // The close event has closed the port; the driver is released only with the window.
    QVERIFY(w_->Comm != nullptr);
    QVERIFY(!w_->Comm->HandleOpen());
    QTRY_COMPARE(LastMessage(*w_), QStringLiteral("Отключено COM241: "));
    QVERIFY(PortIsFree());
    w_.reset();
    QVERIFY(PortIsFree());
}

// PortIsFree runs while the pty and its link still exist, as cleanup drops them later. The window
// is already null by then, and resetting it again does nothing.
void TfmMainActionsTest::destroyingTheWindowReleasesThePort() {
    ConnectTo(true);
    w_.reset();  // no close event: the destroy event still closes before releasing
    QVERIFY(PortIsFree());
}

// Q_OBJECT stands in a .cpp file, so the generated moc file has to be included after the class.
QTEST_MAIN(TfmMainActionsTest)
#include "TfmMainActionsTest.moc"
