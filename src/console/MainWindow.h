#pragma once
// The operator console's main window: the client area of the top-level ConsoleWindow, a view of
// a ConsoleSession. Tests and scripts find its controls by object name (btnConnect, mLog …),
// which therefore never change.

#include <array>
#include <cstdint>

#include <QWidget>

#include "protocol/CommandFrame.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dln7w {

class ConsoleSession;
struct PortChoice;
class LogView;
class SegmentTile;

// "Тест ДЛН-7W \"Тарвис\"": the window caption before the version, and the application title.
QString ApplicationTitle();
// The program's version as four dot-separated numbers, "1.0.0.0" for the shipped build.
QString ProgramVersionText();

// Thread safety: owner (user-interface) thread only.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    // The session outlives the window.
    explicit MainWindow(ConsoleSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Asks where to save a copy of this run's journal.
    void SaveJournal();
    // The number the display commands send: the display field's, taken when the field is left.
    uint16_t DisplayValue() const { return displayValue_; }

    // The session has started: the first scan's ports are in the selector.
    bool HasStarted() const { return started_; }

  signals:
    // The operator double-clicked the log: the exchange window is wanted.
    void ExchangeRequested();
    // The session started, right after the window's first frame.
    void SessionStarted();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void ConnectClicked();
    void DisconnectClicked();
    void SendDisplayOff();
    void SendGreen();
    void SendRed();
    void SendNewAddress();
    void SendShowAddress();
    void SendEights();
    void SendDashes();
    void SendFirmwareVersion();
    void SendSegment(int segment);
    void BroadcastToggled();
    void PortChosen(int index);
    void OpenLoadTestDialog();
    void UpdateControls();
    void ShowLoadTestState();
    // The session followed a panel to `address`: the address selector shows where it talks.
    void ShowTarget(uint8_t address);
    void OpenJournal(const QString& file);

  private:
    // MainWindowLayout.cpp: every control at its place, with its text and font.
    void CreateControls();
    void CreateConnectGroup();
    void CreateCommandGroup();
    void CreateTestGroup();
    void CreateSegmentTiles();
    void CreateLogGroup();
    void ConnectSignals();

    // The session's start (once): the port scan, its ports in the selector.
    void Start();
    void FillAddressSelector();
    // The session's scan came to a device.
    void LetEventsRun();
    void FillPortSelector(const PortChoice& choice);
    uint16_t DisplayFieldValue() const;
    void TakeDisplayValue();

    ConsoleSession& session_;
    // How long the session waits for the first frame before it starts without one.
    static constexpr int StartWithoutFrameMs = 500;
    bool shown_ = false;        // the first show event came
    bool startQueued_ = false;  // the first frame has asked for the session's start
    bool started_ = false;      // the session's Start has run
    uint16_t displayValue_ = 0;

    QGroupBox* connectGroup_ = nullptr;
    QComboBox* portSelector_ = nullptr;
    QComboBox* addressSelector_ = nullptr;
    QCheckBox* broadcast_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;

    QGroupBox* commandGroup_ = nullptr;
    QPushButton* displayOffButton_ = nullptr;
    QPushButton* greenButton_ = nullptr;
    QPushButton* redButton_ = nullptr;
    QLineEdit* displayValueField_ = nullptr;
    QPushButton* newAddressButton_ = nullptr;
    QLineEdit* newAddressField_ = nullptr;
    QPushButton* loadTestButton_ = nullptr;

    QGroupBox* testGroup_ = nullptr;
    QPushButton* dashesButton_ = nullptr;
    QPushButton* eightsButton_ = nullptr;
    QPushButton* showAddressButton_ = nullptr;
    QPushButton* firmwareButton_ = nullptr;
    QGroupBox* segmentTiles_ = nullptr;
    std::array<SegmentTile*, SegmentCount> tiles_{};  // by segment number

    QGroupBox* logGroup_ = nullptr;
    LogView* log_ = nullptr;
};

}  // namespace dln7w
