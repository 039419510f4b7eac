#include "session/ConsoleSession.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QSocketNotifier>

#include "comm/SerialLink.h"
#include "discovery/PortScan.h"
#include "platform/DeviceWatch.h"
#include "platform/JournalFolder.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "session/LogLine.h"

namespace dln7w {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// udev makes a node and then sets its owner and mode; one rescan after the burst.
constexpr int RescanDelayMs = 300;
// A line that fails keeps failing: its errors are told once a second at most.
constexpr int LineErrorsEveryMs = 1000;
constexpr int DroppedTellEveryMs = 1000;

// The program's defaults where `settings` leave them open; what the environment held and could
// not be used goes to `refused`.
JournalSettings WithDefaults(JournalSettings settings, QStringList& refused) {
    if (settings.Folder.empty()) {
        settings.Folder = DefaultJournalFolder();
        const EnvironmentNumber mib = JournalLimitFromEnvironment(DefaultJournalCapBytes >> 20);
        settings.CapBytes = mib.Value << 20;
        if (!mib.Refusal.isEmpty())
            refused << mib.Refusal;
    }
    if (!settings.MakeLine) {
        settings.MakeLine = [](const JournalNotice& notice) {
            return LogLineNow(Text(JournalNoticeText(notice))).toStdString();
        };
    }
    return settings;
}

}  // namespace

ConsoleSession::ConsoleSession(PortRoots roots, const SessionSetup& setup)
    : roots_(std::move(roots)), vendor_(setup.Vendor) {
    QStringList refused;
    journal_ = std::make_unique<Journal>(
        WithDefaults(setup.Journal, refused),
        [this](const JournalNotice& notice) { AddLog(Text(JournalNoticeText(notice))); });
    std::size_t viewLines = setup.ViewLines;
    if (viewLines == 0) {
        const EnvironmentNumber fromEnvironment = ViewLinesFromEnvironment(DefaultLogViewLines);
        viewLines = static_cast<std::size_t>(fromEnvironment.Value);
        if (!fromEnvironment.Refusal.isEmpty())
            refused.prepend(fromEnvironment.Refusal);
    }
    log_ = std::make_unique<ConsoleLog>(ownerQueue_, journal_.get(), viewLines);
    for (const QString& line : refused) {
        std::fprintf(stderr, "dln7w-console: %s\n", line.toLocal8Bit().constData());
        AddLog(line);
    }
    link_ = std::make_unique<SerialLink>(ownerQueue_, roots_);
    if (setup.ReceiveLimit > 0)
        link_->SetReceiveLimit(setup.ReceiveLimit);
    link_->OnLinkError = [this](SerialLink&) { LinkLost(); };
    // A frame is logged as sent once its bytes have left the port, never before.
    link_->OnWritten = [this](const uint8_t* bytes, std::size_t count) {
        framesWritten_.fetch_add(1, std::memory_order_relaxed);
        log_->Add(BytesEntry(EntryKind::Sent, bytes, count));
    };
    timerService_ = std::make_unique<TimerService>();
    pauseTimer_ = std::make_unique<PeriodicTimer>(*timerService_);
    intervalTimer_ = std::make_unique<PeriodicTimer>(*timerService_);
    // Seeds the random generator from the clock; the count-down starts at 0.
    loadTest_ = std::make_unique<LoadTestScheduler>(*intervalTimer_, *pauseTimer_,
                                                    static_cast<LoadTestSender&>(*this),
                                                    [this] { return targetAddress_; });
    rescanDelay_.setObjectName(QStringLiteral("rescanDelay"));
    rescanDelay_.setSingleShot(true);
    rescanDelay_.setInterval(RescanDelayMs);
    connect(&rescanDelay_, &QTimer::timeout, this, &ConsoleSession::RescanIfIdle);
    lineErrorDelay_.setObjectName(QStringLiteral("lineErrorDelay"));
    lineErrorDelay_.setSingleShot(true);
    connect(&lineErrorDelay_, &QTimer::timeout, this, &ConsoleSession::LogLineErrors);
    droppedTell_.setSingleShot(true);
    droppedTell_.setInterval(DroppedTellEveryMs);
    connect(&droppedTell_, &QTimer::timeout, this, &ConsoleSession::TellDroppedBytes);
    commissioning_ =
        std::make_unique<Commissioning>(*this, setup.ReportFolder, setup.SettingsFolder);
    connect(commissioning_.get(), &Commissioning::Log, this,
            [this](const QString& message) { AddLog(message); });
    connect(commissioning_.get(), &Commissioning::PanelReaddressed, this,
            &ConsoleSession::FollowPanel);
}

ConsoleSession::~ConsoleSession() {
    // The assistants' reports are written while the port and the log are still there.
    commissioning_.reset();
    StopLoadTest();
    // Releasing the driver does not close the port: it is closed first.
    if (link_->IsOpen())
        link_->Close();
    loadTest_.reset();
    intervalTimer_.reset();
    pauseTimer_.reset();
    timerService_.reset();
    portList_.Clear();
    link_.reset();
}

PortChoice ConsoleSession::Start() {
    ClearLog();
    PortChoice ports = ScanPorts();
    targetAddress_ = BroadcastAddress;
    return ports;
}

// ---- log ---------------------------------------------------------------------------------

void ConsoleSession::AddLog(QStringView message) {
    log_->Add(message);
}

void ConsoleSession::ClearLog() {
    log_->Clear();
}

void ConsoleSession::FlushLog() {
    log_->Flush();
}

// ---- ports -------------------------------------------------------------------------------

PortChoice ConsoleSession::ScanPorts() {
    WatchDevices();
    return Scan(false);
}

PortChoice ConsoleSession::Scan(bool automatic) {
    busy_ = true;
    rescanPending_ = false;
    emit StateChanged();
    // Busy ends also when the scan throws.
    struct Done {
        ConsoleSession& session;
        ~Done() {
            session.busy_ = false;
            emit session.StateChanged();
        }
    } done{*this};

    ScanOptions options;
    options.Roots = roots_;
    options.Vendor = vendor_;
    // Only the operator's own scan lets the window handle its events meanwhile.
    if (!automatic)
        options.ProcessEvents = [this] { emit ScanProgress(); };
    const ScanResult result = ScanPortList(portList_, portNumber_, options);
    PortChoice choice{result.Ports, result.SelectedIndex};
    portNumber_ = result.PortNumber;
    LogScanHints(result, automatic);
    shownChoice_ = choice;
    return choice;
}

void ConsoleSession::LogScanHints(const ScanResult& result, bool automatic) {
    // A rescan of its own tells only what is new, and keeps what the log shows.
    const bool becameEmpty = result.Empty && (!automatic || !shownChoice_.Ports.empty());
    if (becameEmpty && !automatic)
        ClearLog();
    if (becameEmpty)
        AddLog(Text(NoPortsText()));
    for (const ScanHint& hint : result.Hints) {
        if (!automatic ||
            std::find(shownHints_.begin(), shownHints_.end(), hint) == shownHints_.end())
            AddLog(Text(ScanHintText(hint)));
    }
    shownHints_ = result.Hints;
}

void ConsoleSession::WatchDevices() {
    if (deviceWatch_)
        return;
    // The panel makes its folder when it starts; made now, it can be watched from the start.
    if (roots_.VirtualFolder == VirtualPortFolder())
        EnsureVirtualPortFolder();
    deviceWatch_ =
        std::make_unique<DeviceWatch>(std::vector<std::string>{roots_.Dev}, roots_.VirtualFolder,
                                      ownerQueue_, [this] { DevicesChanged(); });
    if (deviceWatch_->Fd() < 0)
        return;  // nothing to watch, or the watch posts DevicesChanged itself
    deviceNotifier_ = std::make_unique<QSocketNotifier>(deviceWatch_->Fd(), QSocketNotifier::Read);
    connect(deviceNotifier_.get(), &QSocketNotifier::activated, this,
            &ConsoleSession::DevicesChanged);
}

void ConsoleSession::DevicesChanged() {
    // Each start sets the single-shot timer back to its full delay: events at 0, 100 and 250 ms
    // lead to one rescan at about 550 ms.
    if (deviceWatch_->Take())
        rescanDelay_.start();
}

void ConsoleSession::RescanIfIdle() {
    // Nothing changes under a connection; the list catches up once it ends.
    if (busy_ || link_->IsOpen()) {
        rescanPending_ = true;
        return;
    }
    const PortChoice before = shownChoice_;
    const PortChoice choice = Scan(true);
    if (!(choice == before))
        emit PortsChanged(choice);
}

void ConsoleSession::SelectPort(int index) {
    // With three entries, indexes 0 to 2 are parsed, while -1 or 3 store -1. The number is used by
    // the next OpenPort; a port already open is not touched.
    portNumber_ =
        index < 0 || index >= portList_.Count() ? -1 : ParsePortNumber(portList_.Text(index));
}

// ---- connection --------------------------------------------------------------------------

QString ConsoleSession::PortName() const {
    return QStringLiteral("COM%1").arg(portNumber_);
}

bool ConsoleSession::FollowPanel(uint8_t from, uint8_t to) {
    // The load test reads the target on its own thread; it is changed only while stopped.
    if (!Connected() || targetAddress_ != from || to == BroadcastAddress ||
        !LoadTestTimersStopped())
        return false;
    targetAddress_ = to;
    AddLog(Text(FollowedPanelText(to)));
    emit TargetChanged(to);
    return true;
}

bool ConsoleSession::Connected() const {
    return link_->Connected();
}

bool ConsoleSession::PortOpen() const {
    return link_->IsOpen();
}

// A failed attempt leaves the earlier target in place, but both signals are emitted either way.
// The log is cleared before OpenPort so that its result line remains visible.
bool ConsoleSession::Connect(uint8_t address) {
    ClearLog();
    const bool ok = OpenPort();
    if (ok) {
        targetAddress_ = address;
        loadTest_->Reset();
    }
    emit StateChanged();
    emit LoadTestChanged();
    return ok;
}

// The log is cleared first, so the lines ClosePort writes about unsent commands and dropped bytes
// survive.
void ConsoleSession::Disconnect() {
    ClearLog();
    StopLoadTest();
    ClosePort();
    emit StateChanged();
    // Must follow ClosePort: with the port still open, RescanIfIdle would only set the flag again.
    if (rescanPending_)
        RescanIfIdle();
}

// Unlike Disconnect, this keeps the log and starts no postponed rescan.
void ConsoleSession::Close() {
    StopLoadTest();
    if (link_->Connected())
        ClosePort();
    emit StateChanged();
}

bool ConsoleSession::OpenPort() {
    const QString port = PortName();
    link_->SetComPort(portNumber_);
    link_->SetFlowControl(FlowControl::None);
    link_->SetEventChar(0);
    link_->SetParity(Parity::None);
    link_->SetStopBits(StopBits::One);
    link_->SetBaudRate(19200);
    const OpenResult opened = link_->Open();
    if (!opened) {
        AddLog(Text(ConnectText(port.toStdString(), opened.Outcome)));
        // After the failure line: who holds the port.
        if (opened.Failure.Kind == DeviceError::InUse) {
            if (const auto path = DevicePathForCom(portNumber_, roots_))
                AddLog(Text(ScanHintText(InUseHint(portNumber_, *path))));
        }
        return false;
    }
    link_->Control(LineControl::SetRts);
    link_->Control(LineControl::ClearDtr);
    link_->OnReceiveData = [this](const uint8_t* bytes, uint16_t count) {
        HandleReceived(bytes, count);
    };
    link_->OnReceiveDropped = [this](uint64_t bytes) { LogDroppedBytes(bytes); };
    link_->OnLineStatus = [this](const LineStatus& status) { HandleLineStatus(status); };
    linkLost_ = false;
    log_->Add(BoundaryEntry(Connection::Opened, port));
    return true;
}

void ConsoleSession::ClosePort() {
    link_->OnReceiveData = nullptr;
    link_->OnReceiveDropped = nullptr;
    link_->OnLineStatus = nullptr;
    // Errors still waiting to be told belong to this connection.
    lineErrorDelay_.stop();
    LogLineErrors();
    if (!link_->Connected())
        return;
    link_->Control(LineControl::ClearRts);
    link_->Control(LineControl::ClearDtr);
    link_->PurgeOutput();
    link_->PurgeInput();
    link_->Close();
    if (const UnsentBlocks unsent = link_->TakeUnsent(); unsent.Count > 0) {
        framesUnsent_.fetch_add(unsent.Count, std::memory_order_relaxed);
        AddLog(Text(UnsentText(unsent.Count, unsent.Partly)));
    }
    if (const uint64_t dropped = link_->TakeDroppedAtClose(); dropped > 0)
        LogDroppedBytes(dropped);
    // Told before the connection's end, not a second into the next one.
    TellDroppedBytes();
    log_->Add(BoundaryEntry(Connection::Closed, PortName()));
    // Whatever ended the connection, work in progress on the bus ends with it.
    commissioning_->LinkLost();
}

void ConsoleSession::LinkLost() {
    // Both workers may report the same loss; only the first report of a connection counts.
    if (linkLost_ || !link_->Connected())
        return;
    linkLost_ = true;
    // The load test stops first: a tick still running would log its frame after the loss.
    StopLoadTest();
    AddLog(Text(LinkLostText(PortName().toStdString())));
    ClosePort();
    emit ConnectionLost();
    emit StateChanged();
    if (rescanPending_)
        RescanIfIdle();  // an unplugged adapter's node went meanwhile
}

// ---- commands ----------------------------------------------------------------------------

void ConsoleSession::SendCommand(uint8_t command, uint16_t value) {
    // The target is read at the moment of the call, so frames already handed to the link keep the
    // address they were built with.
    SendCommandTo(command, value, targetAddress_);
}

void ConsoleSession::SendCommandTo(uint8_t command, uint16_t value, uint8_t address) {
    if (!link_->Connected())
        return;
    const CommandFrame frame = BuildFrame(address, command, value);
    // The "sent" line comes from the writer once the bytes are out (OnWritten).
    if (link_->Send(frame.data(), static_cast<uint16_t>(frame.size()))) {
        framesAccepted_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    framesRefused_.fetch_add(1, std::memory_order_relaxed);
    AddLog(Text(SendFailedText(FrameToHex(frame))));
}

FrameCounts ConsoleSession::Frames() const {
    return {framesAccepted_.load(std::memory_order_relaxed),
            framesWritten_.load(std::memory_order_relaxed),
            framesRefused_.load(std::memory_order_relaxed),
            framesUnsent_.load(std::memory_order_relaxed)};
}

void ConsoleSession::HandleReceived(const uint8_t* bytes, uint16_t count) {
    receivedLogged_ += count;
    log_->Add(BytesEntry(EntryKind::Received, bytes, count));
}

void ConsoleSession::HandleLineStatus(const LineStatus& status) {
    if (status.Errors.Empty())
        return;
    lineErrors_.Add(status.Errors);
    if (lineErrorDelay_.isActive())
        return;
    const qint64 since =
        sinceLineErrors_.isValid() ? sinceLineErrors_.elapsed() : LineErrorsEveryMs;
    if (since >= LineErrorsEveryMs)
        LogLineErrors();
    else
        lineErrorDelay_.start(static_cast<int>(LineErrorsEveryMs - since));
}

void ConsoleSession::LogLineErrors() {
    if (lineErrors_.Empty())
        return;
    AddLog(Text(LineErrorsText(std::exchange(lineErrors_, {}))));
    sinceLineErrors_.start();
}

void ConsoleSession::LogDroppedBytes(uint64_t bytes) {
    receivedDropped_ += bytes;
    droppedUntold_ += bytes;
    if (!droppedTell_.isActive())
        droppedTell_.start();
}

void ConsoleSession::TellDroppedBytes() {
    droppedTell_.stop();
    if (droppedUntold_ == 0)
        return;
    AddLog(Text(DroppedBytesText(std::exchange(droppedUntold_, 0))));
}

// ---- load test ---------------------------------------------------------------------------

bool ConsoleSession::LinkUp() const {
    return link_->Connected();
}

void ConsoleSession::ApplyLoadTest(const LoadTestSettings& settings) {
    // Stopped directly and not through StopLoadTest, so LoadTestChanged is emitted once, at the
    // end. The timers must be idle before the settings change, as ticks run on the timer thread.
    loadTest_->Stop();
    loadTest_->SetSettings(settings);
    loadTest_->SetCountdown(0);
    loadTest_->Apply();
    emit LoadTestChanged();
}

void ConsoleSession::StopLoadTest() {
    // Taken before Stop, which changes the answer. Repeated calls are harmless: an idle test gives
    // no signal.
    const bool was = LoadTestRunning();
    loadTest_->Stop();
    if (was)
        emit LoadTestChanged();
}

bool ConsoleSession::LoadTestRunning() const {
    // Either timer alone counts as running; the answer comes from the timers themselves, so there
    // is no separate flag to keep in step.
    return intervalTimer_->IsEnabled() || pauseTimer_->IsEnabled();
}

bool ConsoleSession::LoadTestTimersStopped() const {
    return !intervalTimer_->IsEnabled() && !pauseTimer_->IsEnabled();
}

}  // namespace dln7w
