/*
 * Runs the operator window: it opens and closes the serial port, turns clicks into command frames
 * and logs what was sent, received or lost. Sends go through SendCommandTo to the driver, whose
 * callbacks lead back to AddLog. The target address and the display value are state kept between
 * clicks, taken from the controls at set moments rather than at each send. Connect installs the
 * receive handlers and Disconnect removes them, and the load test is stopped before Disconnect is
 * called.
 */
#include "console/TfmMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include "Version.h"
#include "comm/Comm32.h"
#include "common/WholeNumber.h"
#include "console/ConsoleLog.h"
#include "console/ConsoleState.h"
#include "console/LogLine.h"
#include "console/LogView.h"
#include "console/SegmentTile.h"
#include "journal/Journal.h"
#include "platform/JournalFolder.h"
#include "loadtest/IntKeyFilter.h"

namespace dln7w {
namespace {

// Suspends the painting of a widget for the guard's life, also when an exception escapes.
class UpdatesSuspended {
  public:
    // The previous state is saved before painting is switched off, so a nested guard restores
    // "off" and only the outermost one turns painting back on.
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled()) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(was_); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

  private:
    QWidget* widget_;
    bool was_;
};

void SetChildrenEnabled(QWidget* parent, bool enabled) {
    // Direct children are enough, because Qt passes a disabled state down to deeper widgets. The
    // parent itself is left as it is.
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->setEnabled(enabled);
    }
}

QString Hex(const uint8_t* bytes, long count) {
    return QString::fromLatin1(FrameToHex(bytes, count));
}

// The whole-number rule applied to a field's text.
int32_t FieldNumberOr(const QLineEdit* field, int32_t fallback) {
    return WholeNumberOr(field->text().toStdString(), fallback);
}

}  // namespace

QString ApplicationTitle() {
    return QStringLiteral("Тест ДЛН-7W \"Тарвис\"");
}

QString GetFileVersionText() {
    return QString::fromLatin1(VersionText);
}

TfmMain::TfmMain(QWidget* parent) : QWidget(parent) {
    JournalSettings journal;
    journal.Folder = DefaultJournalFolder();
    journal.CapBytes = JournalCapFromEnvironment();
    // The journal is made first because ConsoleLog takes a pointer to it. Its callback goes
    // through AddLog to log_, which exists only after the next statement.
    journal_ = std::make_unique<Journal>(
        journal, [this](const std::string& message) { AddLog(QString::fromStdString(message)); });
    log_ = std::make_unique<ConsoleLog>(ownerQueue_, journal_.get(), LogViewLinesFromEnvironment());
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TfmMain::~TfmMain() {
    FormDestroy();
}

// ---- lifetime -------------------------------------------------------------------------------

void TfmMain::FormCreate() {
    Comm = std::make_unique<TComm32>(ownerQueue_);
    Comm->OnLinkError = [this](TComm32&) { CommLinkError(); };
    // A frame is logged as sent once its bytes have left the port, never before.
    Comm->OnWritten = [this](const uint8_t* bytes, std::size_t count) {
        AddLog(QStringLiteral("Отправлена команда: ") + Hex(bytes, static_cast<long>(count)));
    };
    PortList = std::make_unique<::dln7w::PortList>();
    Busy = false;
    CreateLoadTest();
    setWindowTitle(ApplicationTitle() + QLatin1Char('[') + GetFileVersionText() + QLatin1Char(']'));
    if (const QScreen* s = screen()) {
        // Both centres are half sizes, so their difference is the top-left corner: a 1920 by 1080
        // area and this 479 by 363 window give (959, 539) - (239, 181) = (720, 358).
        move(s->availableGeometry().center() - rect().center());
    }
}

void TfmMain::FormShow() {
    UpdateControls();
    ClearLog();
    ScanPorts();
    FillAddressList();
    // Sends go to every device until a successful connect takes the address from the controls.
    TargetAddress = BroadcastAddress;
    DisplayValue = static_cast<uint16_t>(FieldNumberOr(edDispValue, 88));
}

void TfmMain::FormClose() {
    // Timers stop before the port closes, so the load test does not go on sending during the
    // disconnect.
    StopLoadTest();
    if (Comm->Connected())
        Disconnect();
}

void TfmMain::FormDestroy() {
    // The load test sends through Comm from the timer thread, so its timers must be gone before
    // the driver is closed and released.
    ReleaseLoadTestTimers();
    ReleasePortList();
    // Releasing the driver does not close the port, so a port still open is closed first.
    if (Comm->HandleOpen())
        Comm->Close();
    Comm.reset();
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Running FormShow for them would clear the log, rescan the ports and reset the
    // target address in mid-session.
    if (!event->spontaneous())
        FormShow();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// ---- connection -----------------------------------------------------------------------------

bool TfmMain::Connect() {
    const QString port = QString::number(PortNumber);
    // Port 12 gives "//./COM12"; Windows needs this device form for port numbers above 9.
    Comm->DevicePath = "//./COM" + std::to_string(PortNumber);
    Comm->SetFlowControl(fcNone);
    Comm->SetEventChar(0);
    Comm->SetParity(0);
    Comm->SetStopBits(0);
    Comm->SetBaudRate(19200);
    QString message;
    bool ok = false;
    try {
        ok = Comm->Open();
        if (ok) {
            Comm->LineControl(SETRTS);
            Comm->LineControl(CLRDTR);
            Comm->SetOnReceiveData(
                [this](const uint8_t* bytes, uint16_t count) { HandleReceived(bytes, count); });
            Comm->OnReceiveDropped = [this](uint64_t bytes) { LogDroppedBytes(bytes); };
            // Arms CommLinkError again, so a loss of this new connection is reported even if the
            // previous one was lost too.
            linkLost_ = false;
            message = QStringLiteral("Подключено к COM%1").arg(port);
        } else {
            message = QStringLiteral("Не удалось подключиться к COM%1").arg(port);
        }
    } catch (const ECommsError& e) {
        message =
            QStringLiteral("Ошибка подключения к COM%1 :%2").arg(port, QString::fromUtf8(e.what()));
        ok = false;
    }
    AddLog(message);
    return ok;
}

void TfmMain::Disconnect() {
    // The handlers are cleared ahead of the connected check, so they go even when the port is
    // already closed.
    Comm->SetOnReceiveData(nullptr);
    Comm->OnReceiveDropped = nullptr;
    if (!Comm->Connected())
        return;
    try {
        Comm->LineControl(CLRRTS);
        Comm->LineControl(CLRDTR);
        Comm->PurgeOutput();
        Comm->PurgeInput();
        Comm->Close();
        // Both counts are read only after Close has returned. A count of zero adds no line.
        if (const uint32_t unsent = Comm->TakeUnsentCount(); unsent > 0)
            AddLog(QStringLiteral("Не отправлено команд при отключении: %1").arg(unsent));
        if (const uint64_t dropped = Comm->TakeDroppedAtClose(); dropped > 0)
            LogDroppedBytes(dropped);
        AddLog(QStringLiteral("Отключено COM%1: ").arg(PortNumber));
    } catch (const ECommsError& e) {
        AddLog(QStringLiteral("Ошибка отключения COM-порта: ") + QString::fromUtf8(e.what()));
    }
}

void TfmMain::CommLinkError() {
    // Both workers may report the same loss; only the first report of a connection counts.
    if (linkLost_ || !Comm->Connected())
        return;
    // Set before anything is stopped or closed, so a second report arriving during the steps below
    // returns at the check above.
    linkLost_ = true;
    // The load test stops first: a tick still running would log its frame after the loss.
    StopLoadTest();
    AddLog(QStringLiteral("Потеряна связь с COM%1").arg(PortNumber));
    Disconnect();
    UpdateControls();
}

void TfmMain::UpdateControls() {
    // Many widgets change state here; holding back the painting shows them as one change.
    const UpdatesSuspended suspended(this);
    const bool connected = Comm->Connected();
    SetChildrenEnabled(gbConnect, !connected);
    SetChildrenEnabled(gbCommands, connected);
    SetChildrenEnabled(gbTest, connected);
    // Both buttons are children of gbConnect and were just set to the same state by the pass over
    // that group. These two lines must follow it to give each button its own state. While Busy is
    // true neither can be pressed.
    btnConnect->setEnabled(!Busy && !connected);
    btnDisconnect->setEnabled(!Busy && connected);
}

void TfmMain::FillAddressList() {
    QStringList items;
    items.reserve(BroadcastAddress);
    // The broadcast address is left out because it has its own check box. Starting at 0 without
    // gaps makes an item's index the address itself, which btnConnectClick relies on: item 10
    // reads "0A (10)" and means address 10.
    for (int i = 0; i < BroadcastAddress; ++i) {
        // Two digits at least: "00 (00)", "0A (10)", "FE (254)".
        items << QString::asprintf("%02X (%02d)", i, i);
    }
    const UpdatesSuspended suspended(cbAddress);
    cbAddress->clear();
    cbAddress->addItems(items);
    cbAddress->setCurrentIndex(0);
}

// ---- commands -------------------------------------------------------------------------------

void TfmMain::SendCommand(uint8_t command, uint16_t value) {
    SendCommandTo(command, value, TargetAddress);
}

void TfmMain::SendCommandTo(uint8_t command, uint16_t value, uint8_t address) {
    if (!Comm->Connected())
        return;
    const CommandFrame frame = BuildFrame(address, command, value);
    // The "sent" line comes from the writer once the bytes are out (OnWritten).
    if (!Comm->Send(frame.data(), static_cast<uint16_t>(frame.size())))
        AddLog(QStringLiteral("Не удалось отправить команду: ") +
               Hex(frame.data(), static_cast<long>(frame.size())));
}

void TfmMain::HandleReceived(const uint8_t* bytes, uint16_t count) {
    receivedLogged_ += count;
    AddLog(QStringLiteral("Ответ устройства: ") + Hex(bytes, count));
}

void TfmMain::LogDroppedBytes(uint64_t bytes) {
    receivedDropped_ += bytes;
    AddLog(QStringLiteral("Не показано принятых байт: %1").arg(bytes));
}

// ---- log ------------------------------------------------------------------------------------

void TfmMain::AddLog(const QString& message) {
    log_->Add(message);
}

void TfmMain::FlushLog() {
    log_->Flush();
}

void TfmMain::ClearLog() {
    log_->Clear();
}

void TfmMain::OpenJournal(const QString& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TfmMain::SaveJournal() {
    const QString target = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить журнал как"), QDir::homePath() + QStringLiteral("/журнал.log"),
        QStringLiteral("Журнал (*.log);;Все файлы (*)"));
    // An empty name means the dialog was cancelled.
    if (!target.isEmpty())
        journal_->SaveCopy(target.toStdString());
}

// ---- handlers -------------------------------------------------------------------------------

void TfmMain::btnConnectClick() {
    // Cleared before Connect, so that the message about this attempt stays visible.
    ClearLog();
    if (Connect()) {
        const int index = cbAddress->currentIndex();
        // The whole "or" is the condition of the choice. The index is -1 when nothing is selected,
        // and that falls back to broadcast instead of being cast to a byte.
        TargetAddress =
            cbBroadCast->isChecked() || index < 0 ? BroadcastAddress : static_cast<uint8_t>(index);
        ResetLoadTest();
    }
    UpdateControls();
}

void TfmMain::btnDisconnectClick() {
    // Cleared first, so the lines Disconnect adds about unsent commands and dropped bytes survive.
    ClearLog();
    StopLoadTest();
    Disconnect();
    UpdateControls();
}

void TfmMain::btnDisplayOffClick() {
    SendCommand(CmdDisplayOff, 0);
}
void TfmMain::btnDisplayGreenClick() {
    // Sends the number stored when the window was shown or the field last lost focus, not the text
    // being typed at this moment.
    SendCommand(CmdDisplayGreen, DisplayValue);
}
void TfmMain::btnDisplayRedClick() {
    SendCommand(CmdDisplayRed, DisplayValue);
}

void TfmMain::btnNewAddrClick() {
    // Unlike the display value, this field is read at the click itself; 0 is the fallback for text
    // that gives no number.
    SendCommand(CmdSetAddress, static_cast<uint16_t>(FieldNumberOr(edNewAddr, 0)));
}

void TfmMain::btnDrawAddrClick() {
    SendCommand(CmdShowAddress, 0);
}
void TfmMain::btnDraw88Click() {
    SendCommand(CmdShowEights, 0);
}
void TfmMain::btnDrawMinusClick() {
    SendCommand(CmdShowDashes, 0);
}
void TfmMain::btnDrawVerClick() {
    SendCommand(CmdShowFirmware, 0);
}

void TfmMain::BtnSegClick(QObject* sender) {
    const int tag = sender->property("Tag").toInt();
    // Consecutive tags give consecutive command codes from the base upward, and the remainder
    // keeps the sum within one byte.
    SendCommand(static_cast<uint8_t>((tag + CmdSegmentBase) % 256), 0);
}

void TfmMain::cbBroadCastClick() {
    // Only the selector's state changes here. TargetAddress keeps its value until the next
    // successful connect reads both controls.
    cbAddress->setEnabled(!cbBroadCast->isChecked());
}

bool TfmMain::edIntKeyPress(const QKeyEvent& event) {
    // The helper tells whether a key is accepted, while the caller here asks whether it is
    // swallowed, hence the negation.
    return !IntFieldAcceptsKey(event);
}

void TfmMain::edDispValueExit() {
    // Kept in 16 bits: a pasted negative number wraps.
    DisplayValue = static_cast<uint16_t>(FieldNumberOr(edDispValue, 88));
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edDispValue && event->type() == QEvent::FocusOut)
        edDispValueExit();
    // The event is only observed: passing it on lets the field do its own focus-out work, which
    // returning true would suppress.
    return QWidget::eventFilter(watched, event);
}

}  // namespace dln7w
