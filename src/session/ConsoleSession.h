#pragma once
// The console without its window: the port and its driver, the port list, the target address,
// sending and logging, the load test with its timers, and the journal. It gives data (ports,
// log entries, states) and signals what changed; a front end (the window, a command line, the
// tests) makes its own texts and controls from them and turns its user's wishes into calls.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringView>
#include <QTimer>

#include "commissioning/CommandLine.h"
#include "commissioning/Commissioning.h"
#include "discovery/PortList.h"
#include "discovery/PortScan.h"
#include "journal/Journal.h"
#include "loadtest/LoadTestScheduler.h"
#include "loadtest/PeriodicTimer.h"
#include "platform/PortNames.h"
#include "platform/TimerService.h"
#include "session/QtOwnerQueue.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

class ConsoleLog;
class DeviceWatch;
class SerialLink;
struct LineStatus;
class VendorDevices;

// How a session is set up beyond its port roots; the program uses the defaults, tests point
// the journal at scratch folders.
struct SessionSetup {
    JournalSettings Journal;    // Folder empty: the user's state folder
    std::size_t ViewLines = 0;  // 0: from the environment (DLN7W_LOG_LINES) or the default
    const VendorDevices* Vendor = nullptr;  // the vendor library's adapters, if loaded; must
                                            // outlive the session
    std::size_t ReceiveLimit = 0;  // received bytes waiting for the window; 0: the driver's
    std::string ReportFolder;      // empty: the user's own report folder
    std::string SettingsFolder;    // empty: the user's own settings folder
};

// What a port scan leaves for a selector: the ports in the order offered (port i is port list
// entry i, what SelectPort(i) picks), and the one selected (-1: none, the list is empty).
struct PortChoice {
    std::vector<PortEntry> Ports;
    int Selected = -1;
    bool operator==(const PortChoice&) const = default;
};

// What became of the frames sent since the session began.
struct FrameCounts {
    uint64_t Accepted = 0;  // taken by the port's writer
    uint64_t Written = 0;  // whose bytes have left the port ("Отправлена команда")
    uint64_t Refused = 0;  // not taken: disconnected meanwhile, or the writer was full
    uint64_t Unsent = 0;   // taken, but dropped by a disconnect before they were out
};

// Thread safety: everything belongs to the owner thread (the one that made the session and
// runs its event loop) except AddLog, SendCommand and SendCommandTo, which the load test also
// calls on the timer thread: a send builds its frame in its own storage, the driver copies it,
// and a log line from another thread is queued for the owner without waiting. The target
// address is changed only while the load-test timers are stopped (stopping waits for a
// running tick), so the timer thread reads it safely. The frame counts are atomic: Frames may
// be read on any thread while sends and writes count.
// The commissioning assistants it owns send through it as through the window's buttons
// (CommandLine); it tells them when the connection ends and follows a panel they readdress.
class ConsoleSession final : public QObject, public CommandLine, private LoadTestSender {
    Q_OBJECT

  public:
    // `roots`: where ports are looked for and opened (the machine's own in the program,
    // fixture trees in tests).
    explicit ConsoleSession(PortRoots roots, const SessionSetup& setup = {});
    // Stops the load test, closes a port still open, then releases timers, port list and
    // driver in that order.
    ~ConsoleSession() override;
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // The session begins: an empty log, a port scan (as ScanPorts), every panel targeted.
    PortChoice Start();

    // ---- log ----
    // The log's lines for the view (LinesReady, Cleared).
    ConsoleLog& Log() { return *log_; }
    Journal& LogJournal() { return *journal_; }
    // Appends the stamped line for `message`; any thread.
    void AddLog(QStringView message);
    void ClearLog();
    // Hands the view every line logged so far, at once.
    void FlushLog();

    // ---- ports ----
    // Fills the port list (busy meanwhile; ScanProgress once per device found) and logs what
    // the operator must know: no port at all, ports refused for want of permission, ports
    // another program holds. From then on serial devices that come or go rescan the list by
    // themselves while disconnected (PortsChanged).
    PortChoice ScanPorts();
    // The operator picked selector item `index` (-1: none).
    void SelectPort(int index);
    // The ports the last scan left out, and why, in port order; the virtual-port folder last,
    // when it is there but refused.
    const std::vector<ScanHint>& ScanHints() const { return shownHints_; }
    int32_t PortNumber() const { return portNumber_; }
    void SetPortNumber(int32_t number) { portNumber_ = number; }
    bool Busy() const { return busy_; }

    // ---- connection ----
    // Clears the log, opens the selected port, and on success targets `address` (255 for all
    // panels) and resets the load test.
    bool Connect(uint8_t address);
    // Clears the log, stops the load test, closes the port.
    void Disconnect();
    // The window closes: the load test stops, a connection ends.
    void Close();
    bool Connected() const override;
    bool PortOpen() const;
    uint8_t TargetAddress() const override { return targetAddress_; }
    // "COM241": the connected port as the operator knows it.
    QString PortName() const override;
    // A panel this session is connected to answers to `to` now: the session follows it, says
    // so in the log and emits TargetChanged. False when the session talks to another address
    // (or all), or a load test runs.
    bool FollowPanel(uint8_t from, uint8_t to);

    // ---- commissioning ----
    // The report archive and the assistants, for the run.
    Commissioning& CommissioningJobs() { return *commissioning_; }

    // ---- commands ----
    // Any thread: SendCommandTo(command, value, TargetAddress()).
    void SendCommand(uint8_t command, uint16_t value) override;
    // Any thread: sends the frame; its line is logged once its bytes have left the port, or
    // a failed send at once. Nothing happens while disconnected.
    void SendCommandTo(uint8_t command, uint16_t value, uint8_t address) override;
    // The assistants' sends: as SendCommandTo.
    void Send(uint8_t command, uint16_t value, uint8_t address) override {
        SendCommandTo(command, value, address);
    }

    // ---- load test ----
    const LoadTestSettings& CurrentLoadTestSettings() const { return loadTest_->Settings(); }
    // The dialog's OK: stops the test, stores the settings, restarts the count-down and
    // applies them (the test runs only while connected).
    void ApplyLoadTest(const LoadTestSettings& settings);
    void StopLoadTest() override;
    bool LoadTestRunning() const override;
    bool LoadTestTimersStopped() const;

    // Received bytes logged, and received bytes told as dropped (a flood the window could
    // not keep up with), since the session began.
    uint64_t ReceivedBytesLogged() const { return receivedLogged_; }
    uint64_t ReceivedBytesDropped() const { return receivedDropped_; }
    // Any thread: what became of the frames sent since the session began.
    FrameCounts Frames() const;

  signals:
    // Connected or not, or busy scanning: the window enables its controls accordingly.
    void StateChanged();
    // The load test started or stopped.
    void LoadTestChanged();
    // A rescan after devices came or went changed what the selector shows.
    void PortsChanged(const dln7w::PortChoice& choice);
    // A port scan came to a device: a window lets its pending events run here, so that a slow
    // enumeration does not freeze it. Emitted on the owner thread, inside ScanPorts.
    void ScanProgress();
    // The connection's device went away (an unplugged adapter, a closed panel); the port is
    // closed by then and StateChanged follows.
    void ConnectionLost();
    // The session now talks to `address` (it followed a readdressed panel).
    void TargetChanged(uint8_t address);

  private:
    friend class SessionTestSeam;

    PortChoice Scan(bool automatic);
    void LogScanHints(const ScanResult& result, bool automatic);
    void WatchDevices();
    void DevicesChanged();
    void RescanIfIdle();
    bool OpenPort();
    void ClosePort();
    void LinkLost();
    void HandleReceived(const uint8_t* bytes, uint16_t count);
    void HandleLineStatus(const LineStatus& status);
    void LogLineErrors();
    void LogDroppedBytes(uint64_t bytes);
    void TellDroppedBytes();
    bool LinkUp() const override;

    // Declared first: the driver posts its notifications here, so it must go last.
    QtOwnerQueue ownerQueue_;
    std::unique_ptr<ConsoleLog> log_;  // before the journal, which may report through it
    std::unique_ptr<Journal> journal_;
    const PortRoots roots_;
    const VendorDevices* vendor_ = nullptr;
    std::unique_ptr<SerialLink> link_;
    PortList portList_;
    // Released in the reverse order: the scheduler, the interval timer, the pause timer, and
    // the service behind the timers last.
    std::unique_ptr<TimerService> timerService_;
    std::unique_ptr<PeriodicTimer> pauseTimer_;
    std::unique_ptr<PeriodicTimer> intervalTimer_;
    std::unique_ptr<LoadTestScheduler> loadTest_;
    // Device nodes that come and go; watched from the first scan on.
    std::unique_ptr<DeviceWatch> deviceWatch_;
    std::unique_ptr<QSocketNotifier> deviceNotifier_;  // goes before the watch it reads
    // Lets a burst of node events settle into one rescan; a child named "rescanDelay", so that
    // a test can wait for it rather than for a guessed time.
    QTimer rescanDelay_{this};
    bool rescanPending_ = false;  // devices changed while connected or busy
    // Line errors are told at most once a second, with what came meanwhile counted; a child
    // named "lineErrorDelay".
    LineErrorCounts lineErrors_;
    QElapsedTimer sinceLineErrors_;
    QTimer lineErrorDelay_{this};
    // Received bytes not shown are told once a second, however many reads they came between.
    QTimer droppedTell_{this};
    uint64_t droppedUntold_ = 0;
    PortChoice shownChoice_;
    std::vector<ScanHint> shownHints_;

    int32_t portNumber_ = 0;     // 0 before the first scan, -1 when nothing is selected
    uint8_t targetAddress_ = 0;  // read by the load test's ticks
    bool busy_ = false;          // a port scan is running
    bool linkLost_ = false;      // the current connection's loss has been reported
    uint64_t receivedLogged_ = 0;
    uint64_t receivedDropped_ = 0;
    // Counted on whichever thread sends or writes.
    std::atomic<uint64_t> framesAccepted_{0};
    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<uint64_t> framesRefused_{0};
    std::atomic<uint64_t> framesUnsent_{0};
    // Last: the assistants send through this session while they end.
    std::unique_ptr<Commissioning> commissioning_;
};

}  // namespace dln7w
