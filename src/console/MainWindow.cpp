#include "console/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "Version.h"
#include "commissioning/AddressText.h"
#include "common/WholeNumber.h"
#include "console/LogView.h"
#include "console/SegmentTile.h"
#include "journal/Journal.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "platform/Desktop.h"
#include "session/ConsoleSession.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

// Stands in when the field's text gives no whole number; the field itself starts out showing 188.
constexpr int DefaultDisplayValue = 88;
constexpr int PopupMargin = 24;  // the list's frame, padding and scroll bar

// Suspends the painting of a widget for the guard's life, also when an exception escapes.
class UpdatesSuspended {
  public:
    // The former state is remembered rather than assumed to be on, so a guard inside another one
    // does not switch painting back on too early.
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

// Direct children are enough: Qt disables everything inside a disabled widget, so a nested group
// takes its contents with it. The parent itself stays enabled, which lets single children be
// switched differently afterwards.
void SetChildrenEnabled(QWidget* parent, bool enabled) {
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->setEnabled(enabled);
    }
}

// The whole-number rule applied to a field's text.
int32_t FieldNumberOr(const QLineEdit* field, int32_t fallback) {
    return WholeNumberOr(field->text().toStdString(), fallback);
}

}  // namespace

QString ApplicationTitle() {
    return QStringLiteral("Тест ДЛН-7W \"Тарвис\"");
}

QString ProgramVersionText() {
    return QString::fromStdString(ProgramFileVersion(VersionText));
}

MainWindow::MainWindow(ConsoleSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    CreateControls();
    ConnectSignals();
    connect(&session_, &ConsoleSession::TargetChanged, this, &MainWindow::ShowTarget);
}

MainWindow::~MainWindow() = default;

// ---- lifetime -------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after a hide, the window keeps its session as it is.
    if (event->spontaneous() || shown_)
        return;
    shown_ = true;
    UpdateControls();
    TakeDisplayValue();
    FillAddressSelector();
    // As if reached by Tab, so that the focus is drawn from the start.
    focusNextChild();
    setAttribute(Qt::WA_KeyboardFocusChange);
    // A window mapped minimized or hidden behind others may not be painted for a long time;
    // its session starts anyway.
    QTimer::singleShot(StartWithoutFrameMs, this, &MainWindow::Start);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The session starts once the first frame is on the screen: its port scan (and the wait
    // cursor's first use) take as long as building the whole window.
    if (!startQueued_) {
        startQueued_ = true;
        QTimer::singleShot(0, this, &MainWindow::Start);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    session_.Close();
    event->accept();
}

// The focus change is only observed: the base class's answer is returned, so the field still
// handles the event itself.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == displayValueField_ && event->type() == QEvent::FocusOut)
        TakeDisplayValue();
    return QWidget::eventFilter(watched, event);
}

// ---- ports and connection -------------------------------------------------------------------

void MainWindow::Start() {
    if (started_)
        return;
    started_ = true;
    PortChoice ports;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        ports = session_.Start();
    }
    FillPortSelector(ports);
    emit SessionStarted();
}

void MainWindow::FillAddressSelector() {
    const UpdatesSuspended suspended(addressSelector_);
    addressSelector_->clear();
    for (int address = 0; address < BroadcastAddress; ++address)
        addressSelector_->addItem(AddressListText(static_cast<uint8_t>(address)));
    addressSelector_->setCurrentIndex(0);
}

void MainWindow::LetEventsRun() {
    // A slow enumeration, under the hourglass, does not freeze the window.
    QCoreApplication::processEvents();
}

void MainWindow::FillPortSelector(const PortChoice& choice) {
    QStringList items;
    for (const PortEntry& entry : choice.Ports)
        items << QString::fromStdString(PortEntryText(entry));
    // Filling the selector is not the operator's choice: no change event.
    const QSignalBlocker quiet(portSelector_);
    portSelector_->clear();
    portSelector_->addItems(items);
    if (choice.Selected >= 0)
        portSelector_->setCurrentIndex(choice.Selected);
    // The list opens as wide as its longest name; the closed box tells the whole name on hover.
    int widest = 0;
    for (const QString& item : items)
        widest = std::max(widest, portSelector_->fontMetrics().horizontalAdvance(item));
    portSelector_->view()->setMinimumWidth(widest + PopupMargin);
    portSelector_->setToolTip(portSelector_->currentText());
}

void MainWindow::PortChosen(int index) {
    session_.SelectPort(index);
    portSelector_->setToolTip(portSelector_->currentText());
}

void MainWindow::ConnectClicked() {
    Start();  // a click faster than the first frame: the port is known first
    const int index = addressSelector_->currentIndex();
    const bool broadcast = broadcast_->isChecked() || index < 0;
    session_.Connect(broadcast ? BroadcastAddress : static_cast<uint8_t>(index));
}

void MainWindow::DisconnectClicked() {
    session_.Disconnect();
}

// The groups are switched first, then the two connection buttons, which are children of
// connectGroup_ and were just set with the rest. Once connected, the loop disables the disconnect
// button too, and the last line enables it again unless the session is busy.
void MainWindow::UpdateControls() {
    const UpdatesSuspended suspended(this);
    const bool connected = session_.Connected();
    const bool busy = session_.Busy();
    SetChildrenEnabled(connectGroup_, !connected);
    SetChildrenEnabled(commandGroup_, connected);
    SetChildrenEnabled(testGroup_, connected);
    connectButton_->setEnabled(!busy && !connected);
    disconnectButton_->setEnabled(!busy && connected);
}

void MainWindow::BroadcastToggled() {
    addressSelector_->setEnabled(!broadcast_->isChecked());
}

// ---- commands -------------------------------------------------------------------------------

uint16_t MainWindow::DisplayFieldValue() const {
    // Kept in 16 bits: a pasted negative number wraps.
    return static_cast<uint16_t>(FieldNumberOr(displayValueField_, DefaultDisplayValue));
}

void MainWindow::TakeDisplayValue() {
    displayValue_ = DisplayFieldValue();
}

void MainWindow::SendDisplayOff() {
    session_.SendCommand(CmdDisplayOff, 0);
}
void MainWindow::SendGreen() {
    session_.SendCommand(CmdDisplayGreen, displayValue_);
}
void MainWindow::SendRed() {
    session_.SendCommand(CmdDisplayRed, displayValue_);
}
void MainWindow::SendNewAddress() {
    session_.SendCommand(CmdSetAddress, static_cast<uint16_t>(FieldNumberOr(newAddressField_, 0)));
}
void MainWindow::SendShowAddress() {
    session_.SendCommand(CmdShowAddress, 0);
}
void MainWindow::SendEights() {
    session_.SendCommand(CmdShowEights, 0);
}
void MainWindow::SendDashes() {
    session_.SendCommand(CmdShowDashes, 0);
}
void MainWindow::SendFirmwareVersion() {
    session_.SendCommand(CmdShowFirmware, 0);
}
void MainWindow::SendSegment(int segment) {
    session_.SendCommand(static_cast<uint8_t>((segment + CmdSegmentBase) % 256), 0);
}

// ---- load test ------------------------------------------------------------------------------

void MainWindow::OpenLoadTestDialog() {
    // An empty result leaves the session's load test as it was.
    if (const auto settings = AskLoadTestSettings(this, session_.CurrentLoadTestSettings()))
        session_.ApplyLoadTest(*settings);
    ShowLoadTestState();  // the click toggled the button; the test decides how it looks
}

void MainWindow::ShowLoadTestState() {
    const bool running = session_.LoadTestRunning();
    // setChecked does not emit clicked, so updating the button cannot open the dialog again.
    loadTestButton_->setChecked(running);
    const LoadTestSettings& s = session_.CurrentLoadTestSettings();
    loadTestButton_->setToolTip(
        running ? QStringLiteral("Идёт нагрузочный тест: интервал %1 мс, пауза %2 мс")
                      .arg(s.IntervalMs)
                      .arg(s.PauseMs)
                : QStringLiteral("Нагрузочный тест"));
}

// ---- journal --------------------------------------------------------------------------------

void MainWindow::OpenJournal(const QString& file) {
    // Without a program to open files with, the operator would see nothing happen.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        session_.AddLog(QStringLiteral("Не удалось открыть журнал: ") +
                        QDir::toNativeSeparators(file));
}

void MainWindow::SaveJournal() {
    const QString target =
        QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал как"),
                                     QDir::homePath() + QStringLiteral("/журнал.log"),
                                     QStringLiteral("Журнал (*.log);;Все файлы (*)"));
    // Qt returns an empty name when the dialog is cancelled; nothing is saved then.
    if (!target.isEmpty())
        session_.LogJournal().SaveCopy(target.toStdString());
}

void MainWindow::ShowTarget(uint8_t address) {
    if (address < addressSelector_->count())
        addressSelector_->setCurrentIndex(address);
}

}  // namespace dln7w
