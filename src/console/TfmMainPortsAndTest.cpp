// The main window's port selector and load test: the scan behind cbComPort, and the two
// timers, the scheduler and the "..." dialog.

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>

#include "comm/Comm32.h"
#include "console/ConsoleState.h"
#include "console/TfmMain.h"
#include "discovery/PortScan.h"
#include "loadtest/UTest.h"

namespace dln7w {

namespace {

// The load test sends through the window, from the timer thread.
class WindowSender final : public LoadTestSender {
  public:
    explicit WindowSender(TfmMain& window) : window_(window) {}
    void SendCommand(uint8_t command, uint16_t value) override { window_.SendCommand(command, value); }
    void SendCommandTo(uint8_t command, uint16_t value, uint8_t address) override {
        window_.SendCommandTo(command, value, address);
    }
    bool LinkUp() const override { return window_.Comm->Connected(); }

  private:
    TfmMain& window_;
};

}  // namespace

void TfmMain::ScanPorts() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Busy = true;
    // Busy, the cursor and the controls come back also when the scan throws.
    struct Restore {
        TfmMain& window;
        ~Restore() {
            window.Busy = false;
            QApplication::restoreOverrideCursor();
            window.UpdateControls();
        }
    } restore{*this};
    UpdateControls();

    ScanOptions options;
    options.ProcessEvents = [] { QCoreApplication::processEvents(); };
    const ScanResult result = ScanPortList(*PortList, PortNumber, options);
    {
        // Filling the selector is not the operator's choice: no change event.
        const QSignalBlocker quiet(cbComPort);
        cbComPort->clear();
        for (const auto& item : result.Items) cbComPort->addItem(QString::fromUtf8(item));
        if (result.SelectedIndex >= 0) cbComPort->setCurrentIndex(result.SelectedIndex);
    }
    PortNumber = result.PortNumber;
    if (result.Empty) {
        ClearLog();
        AddLog(QString::fromUtf8(NoPortsMessage.data(), static_cast<int>(NoPortsMessage.size())));
    }
    for (const auto& hint : result.PermissionHints) AddLog(QString::fromUtf8(hint));
}

void TfmMain::cbComPortChange() {
    const int index = cbComPort->currentIndex();
    PortNumber = index < 0 || index >= PortList->Count() ? -1 : ParsePortNumber(PortList->Text(index));
}

void TfmMain::CreateLoadTest() {
    IntervalTimer = std::make_unique<TMMTimer>();
    PauseTimer = std::make_unique<TMMTimer>();
    loadTestSender_ = std::make_unique<WindowSender>(*this);
    // Seeds the random generator from the clock; Countdown starts at 0.
    LoadTest = std::make_unique<TLoadTest>(*IntervalTimer, *PauseTimer, *loadTestSender_,
                                           [] { return TargetAddress; });
}

void TfmMain::ResetLoadTest() {
    LoadTest->ResetLoadTest();
}

void TfmMain::StopLoadTest() {
    if (LoadTest) LoadTest->Stop();
}

void TfmMain::ReleaseLoadTestTimers() {
    LoadTest.reset();
    IntervalTimer.reset();
    PauseTimer.reset();
}

void TfmMain::ReleasePortList() {
    PortList.reset();
}

void TfmMain::btnTestClick() {
    RunLoadTestDialog(this, *LoadTest);
}

}  // namespace dln7w
