#pragma once
// TfmMain: the operator console's main window — connecting, the command buttons and segment
// tiles, and the log.
//
// Thread safety: everything belongs to the owner (user-interface) thread except AddLog,
// SendCommand and SendCommandTo, which the load test also calls on the timer thread. A send
// builds its frame in its own storage, TComm32::Send copies it, and AddLog off the owner thread
// queues the line for the owner without waiting.

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include <QString>
#include <QWidget>

#include "discovery/PortList.h"
#include "loadtest/LoadTest.h"
#include "loadtest/MMTimer.h"
#include "console/QtOwnerQueue.h"
#include "protocol/CommandFrame.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dln7w {

class ConsoleLog;
class Journal;
class LogView;
class TComm32;
class TSegmentTile;

// "Тест ДЛН-7W \"Тарвис\"": the window caption before the version, and the application title.
QString ApplicationTitle();
// The program's version as four dot-separated numbers, "1.0.0.0" for the shipped build.
QString GetFileVersionText();

class TfmMain : public QWidget {
    Q_OBJECT

  private:
    // Declared before Comm: the driver posts its notifications here, so it must go first.
    QtOwnerQueue ownerQueue_;

  public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;
    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    // The controls; each widget's objectName is the field's name.
    QGroupBox* gbConnect = nullptr;
    QLabel* lblComPort = nullptr;
    QComboBox* cbComPort = nullptr;
    QLabel* lblAddress = nullptr;
    QComboBox* cbAddress = nullptr;
    QCheckBox* cbBroadCast = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnDisconnect = nullptr;

    QGroupBox* gbCommands = nullptr;
    QPushButton* btnDisplayOff = nullptr;
    QPushButton* btnDisplayGreen = nullptr;
    QPushButton* btnDisplayRed = nullptr;
    QLineEdit* edDispValue = nullptr;
    QPushButton* btnNewAddr = nullptr;
    QLineEdit* edNewAddr = nullptr;
    QPushButton* btnTest = nullptr;
    QLabel* lbLabel = nullptr;

    QGroupBox* gbTest = nullptr;
    QPushButton* btnDrawMinus = nullptr;
    QPushButton* btnDraw88 = nullptr;
    QPushButton* btnDrawAddr = nullptr;
    QPushButton* btnDrawVer = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    std::array<TSegmentTile*, SegmentCount> BtnSeg{};  // indexed by Tag: BtnSegA1 … BtnSegH2
    QGroupBox* rgColor = nullptr;                      // hidden, never read
    QRadioButton* rgColorRed = nullptr;
    QRadioButton* rgColorGreen = nullptr;

    QGroupBox* gbLog = nullptr;
    LogView* mLog = nullptr;

    std::unique_ptr<TComm32> Comm;  // the port; closed before it is released
    bool Busy = false;              // a port scan is running
    // The ports offered by cbComPort: entry i is selector item i.
    std::unique_ptr<::dln7w::PortList> PortList;
    // The load test's two timers and its scheduler (which goes before its timers).
    std::unique_ptr<TMMTimer> IntervalTimer;
    std::unique_ptr<TMMTimer> PauseTimer;
    std::unique_ptr<TLoadTest> LoadTest;

    // Appends the line for `message` to the log. Any thread: off the owner thread the line is
    // queued and appended on a later event-loop turn, in the order the lines were handed over.
    void AddLog(const QString& message);
    // Hands the view every line logged so far, at once.
    void FlushLog();
    Journal& LogJournal() { return *journal_; }
    // Any thread: SendCommandTo(command, value, TargetAddress).
    void SendCommand(uint8_t command, uint16_t value);
    // Any thread: sends the frame and logs it; does nothing while disconnected.
    void SendCommandTo(uint8_t command, uint16_t value, uint8_t address);
    // The driver's OnReceiveData handler.
    void HandleReceived(const uint8_t* bytes, uint16_t count);
    // Received bytes that could not be shown: the window fell behind a flood.
    void LogDroppedBytes(uint64_t bytes);
    // Received bytes logged and received bytes told as dropped, since the window was made.
    uint64_t ReceivedBytesLogged() const { return receivedLogged_; }
    uint64_t ReceivedBytesDropped() const { return receivedDropped_; }

    bool Connect();
    void Disconnect();
    void UpdateControls();
    void FillAddressList();

    void btnConnectClick();
    void btnDisconnectClick();
    void btnDisplayOffClick();
    void btnDisplayGreenClick();
    void btnDisplayRedClick();
    void btnNewAddrClick();
    void btnDrawAddrClick();
    void btnDraw88Click();
    void btnDrawMinusClick();
    void btnDrawVerClick();
    void BtnSegClick(QObject* sender);
    void cbBroadCastClick();
    // True when the key press is swallowed.
    bool edIntKeyPress(const QKeyEvent& event);
    void edDispValueExit();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();  // TfmMainLayout.cpp
    void CreateConnectGroup();
    void CreateCommandGroup();
    void CreateTestGroup();
    void CreateSegmentTiles();
    void CreateLogGroup();
    void ConnectHandlers();

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // The driver's OnLinkError handler: the port went away under an open connection.
    void CommLinkError();

    void ClearLog();
    void OpenJournal(const QString& file);
    void SaveJournal();

    // Port discovery, the load test and its dialog (TfmMainPortsAndTest.cpp).
    void ScanPorts();
    void cbComPortChange();
    void CreateLoadTest();         // create event: timers, count-down, random seed
    void ResetLoadTest();          // after every successful connect
    void StopLoadTest();           // both timers; before every disconnect and at close
    void ReleaseLoadTestTimers();  // destroy event, first
    void ReleasePortList();        // destroy event, after the timers
    void btnTestClick();

    // The log before the journal: the journal, destroyed first, may still report through it.
    std::unique_ptr<ConsoleLog> log_;
    std::unique_ptr<Journal> journal_;
    std::unique_ptr<LoadTestSender> loadTestSender_;
    bool linkLost_ = false;  // the current connection's loss has been reported
    uint64_t receivedLogged_ = 0;
    uint64_t receivedDropped_ = 0;
};

}  // namespace dln7w
