// The main window's controls: texts, positions (relative to the containing group), fonts and
// tab order (the order of creation), and what each control does.

#include "console/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "console/LogView.h"
#include "console/SegmentTile.h"
#include "forms/FormWidgets.h"
#include "forms/WholeNumberFieldFilter.h"
#include "journal/Journal.h"
#include "session/ConsoleLog.h"
#include "session/ConsoleSession.h"

namespace dln7w {
namespace {

// The three sizes work together: the log group starts at 363 - 68 = 295 and spans the full width,
// while the groups above it end at 290. A taller log needs a taller window or it will cover them.
constexpr int ClientWidth = 479;
constexpr int ClientHeight = 363;
constexpr int LogHeight = 68;

// A child control at its absolute place inside `parent`, named as the window's field.
template <class W>
W* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    // The Qt parent owns the control and deletes it, so the window's pointers to its controls are
    // plain and need no cleanup.
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int left, int top,
                         int width, int height) {
    auto* b = Place<QPushButton>(parent, name, left, top, width, height);
    b->setText(text);
    return b;
}

QGroupBox* PlaceGroup(QWidget* parent, const char* name, const QString& title, int left, int top,
                      int width, int height) {
    auto* g = Place<QGroupBox>(parent, name, left, top, width, height);
    g->setTitle(title);
    return g;
}

// Positions are relative to the group that holds the tiles, not to the window.
struct TilePlace {
    const char* name;
    int left, top, width, height;
};

// Indexed by Tag: 0..6 segments A..G of the right digit, 7 the leading column's upper stroke,
// 8..14 segments A..G of the middle digit, 15 the leading column's lower stroke.
constexpr TilePlace Tiles[SegmentCount] = {
    {"BtnSegA1", 152, 9, 41, 9},   {"BtnSegB1", 193, 24, 9, 41}, {"BtnSegC1", 193, 89, 9, 41},
    {"BtnSegD1", 152, 135, 41, 9}, {"BtnSegE1", 144, 87, 9, 41}, {"BtnSegF1", 144, 24, 9, 41},
    {"BtnSegG1", 152, 71, 41, 9},  {"BtnSegH1", 14, 24, 9, 41},  {"BtnSegA2", 64, 9, 41, 9},
    {"BtnSegB2", 104, 24, 9, 41},  {"BtnSegC2", 104, 87, 9, 41}, {"BtnSegD2", 64, 135, 41, 9},
    {"BtnSegE2", 56, 87, 9, 41},   {"BtnSegF2", 56, 24, 9, 41},  {"BtnSegG2", 64, 72, 41, 9},
    {"BtnSegH2", 14, 88, 9, 41},
};

}  // namespace

void MainWindow::CreateControls() {
    setObjectName(QStringLiteral("fmMain"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(FormFont());
    CreateConnectGroup();
    CreateCommandGroup();
    CreateTestGroup();
    CreateLogGroup();
}

void MainWindow::CreateConnectGroup() {
    connectGroup_ = PlaceGroup(this, "gbConnect", QStringLiteral(" Подключение "), 8, 8, 209, 127);
    PlaceLabel(connectGroup_, "lblComPort", QStringLiteral("COM порт:"), {5, 21, 54, 13});
    // Both selectors stay empty until the session's start supplies their items.
    portSelector_ = Place<QComboBox>(connectGroup_, "cbComPort", 62, 18, 138, 21);
    PlaceLabel(connectGroup_, "lblAddress", QStringLiteral("Адрес: "), {73, 45, 38, 13});
    addressSelector_ = Place<QComboBox>(connectGroup_, "cbAddress", 117, 41, 83, 21);
    broadcast_ = Place<QCheckBox>(connectGroup_, "cbBroadCast", 73, 68, 138, 17);
    broadcast_->setText(QStringLiteral("Широковещательный"));
    // Both buttons belong to connectGroup_, so switching the group's children affects them too;
    // UpdateControls therefore sets them last.
    connectButton_ =
        PlaceButton(connectGroup_, "btnConnect", QStringLiteral("Подключиться"), 5, 91, 92, 25);
    disconnectButton_ =
        PlaceButton(connectGroup_, "btnDisconnect", QStringLiteral("Отключиться"), 108, 91, 92, 25);
}

void MainWindow::CreateCommandGroup() {
    commandGroup_ = PlaceGroup(this, "gbCommands", QStringLiteral(" Команды "), 8, 136, 209, 154);
    displayOffButton_ = PlaceButton(commandGroup_, "btnDisplayOff",
                                    QStringLiteral("Погасить табло"), 7, 20, 106, 25);
    greenButton_ = PlaceButton(commandGroup_, "btnDisplayGreen", QStringLiteral("Зажечь зеленым"),
                               7, 51, 106, 25);
    redButton_ = PlaceButton(commandGroup_, "btnDisplayRed", QStringLiteral("Зажечь красным"), 7,
                             82, 106, 25);
    displayValueField_ = Place<QLineEdit>(commandGroup_, "edDispValue", 119, 47, 81, 60);
    QFont big = FormFont();
    // Given in pixels, not points, so the digits keep their proportion to the field's fixed height
    // of 60 pixels on screens of differing resolution.
    big.setPixelSize(43);
    displayValueField_->setFont(big);
    // Limits plain decimal input to 999. A sign counts as a character, so a pasted "-12" still
    // fits and is wrapped to 65524 by DisplayFieldValue.
    displayValueField_->setMaxLength(3);
    // This text is what the session receives as its first display value, since Start reads the
    // field before the operator has to touch it.
    displayValueField_->setText(QStringLiteral("188"));
    newAddressButton_ =
        PlaceButton(commandGroup_, "btnNewAddr", QStringLiteral("Новый адрес"), 7, 112, 106, 25);
    newAddressField_ = Place<QLineEdit>(commandGroup_, "edNewAddr", 119, 114, 81, 21);
    newAddressField_->setText(QStringLiteral("0"));
    loadTestButton_ = PlaceButton(commandGroup_, "btnTest", QStringLiteral("..."), 188, 23, 16, 16);
    // A checkable button flips on each click, whatever the dialog's outcome, so ShowLoadTestState
    // must set it right afterwards.
    loadTestButton_->setCheckable(true);  // pressed while the load test runs
    loadTestButton_->setToolTip(QStringLiteral("Нагрузочный тест"));
    PlaceLabel(commandGroup_, "lbLabel", QStringLiteral("Индикация :"), {119, 25, 63, 13});
}

void MainWindow::CreateTestGroup() {
    testGroup_ = PlaceGroup(this, "gbTest", QStringLiteral(" Тесты "), 223, 8, 250, 282);
    dashesButton_ =
        PlaceButton(testGroup_, "btnDrawMinus", QStringLiteral("Вывести прочерки"), 6, 17, 107, 25);
    eightsButton_ =
        PlaceButton(testGroup_, "btnDraw88", QStringLiteral("Вывести восьмерки"), 124, 17, 115, 25);
    showAddressButton_ =
        PlaceButton(testGroup_, "btnDrawAddr", QStringLiteral("Вывести адрес"), 6, 46, 83, 25);
    firmwareButton_ = PlaceButton(testGroup_, "btnDrawVer",
                                  QStringLiteral("Вывести вресию прошивки"), 92, 46, 147, 25);
    // Nested in testGroup_ as a direct child, so UpdateControls enables or disables this box and
    // all the tiles follow it.
    segmentTiles_ = PlaceGroup(testGroup_, "GroupBox2", QString(), 3, 77, 219, 153);
    segmentTiles_->setToolTip(QStringLiteral("Панель отправки команд"));
    QFont tileFont;
    // Qt tries the families in order, so the second is used where the first is not installed.
    tileFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    tileFont.setPixelSize(13);
    segmentTiles_->setFont(tileFont);
    CreateSegmentTiles();

    // Hidden and never read: the load test takes its colour from its own dialog.
    QGroupBox* colorGroup =
        PlaceGroup(testGroup_, "rgColor", QStringLiteral(" Цвет "), 26, 236, 176, 38);
    // The two radio buttons share a parent, which makes them exclusive; no member points to them.
    auto* red = Place<QRadioButton>(colorGroup, "rgColorRed", 8, 16, 80, 17);
    red->setText(QStringLiteral("Красный"));
    red->setChecked(true);
    auto* green = Place<QRadioButton>(colorGroup, "rgColorGreen", 92, 16, 80, 17);
    green->setText(QStringLiteral("Зеленый"));
    // A child hidden explicitly stays hidden when its parent is shown, so showing the window does
    // not bring the group back.
    colorGroup->setVisible(false);
}

// The loop index is at once the row in Tiles, the tile's own number and its slot in tiles_.
// Segment 8, for example, takes the row named BtnSegA2, at 64, 9 with a size of 41 by 9.
// Reordering the table would therefore make a tile send another segment's command.
void MainWindow::CreateSegmentTiles() {
    for (int segment = 0; segment < SegmentCount; ++segment) {
        const TilePlace& t = Tiles[segment];
        SegmentTile* tile =
            Place<SegmentTile>(segmentTiles_, t.name, t.left, t.top, t.width, t.height);
        tile->SetSegment(segment);
        tiles_[static_cast<std::size_t>(segment)] = tile;
    }
}

void MainWindow::CreateLogGroup() {
    logGroup_ = PlaceGroup(this, "gbLog", QStringLiteral(" Сообщения: "), 0,
                           ClientHeight - LogHeight, ClientWidth, LogHeight);
    auto* layout = new QVBoxLayout(logGroup_);
    layout->setContentsMargins(2, 0, 2, 2);
    log_ = new LogView(session_.Log().ViewLines(), logGroup_);
    layout->addWidget(log_);
    QPalette palette = log_->palette();
    palette.setColor(QPalette::Base, logGroup_->palette().color(QPalette::Window));
    log_->setPalette(palette);
}

void MainWindow::ConnectSignals() {
    connect(connectButton_, &QPushButton::clicked, this, &MainWindow::ConnectClicked);
    connect(disconnectButton_, &QPushButton::clicked, this, &MainWindow::DisconnectClicked);
    connect(broadcast_, &QCheckBox::toggled, this, &MainWindow::BroadcastToggled);
    connect(portSelector_, &QComboBox::currentIndexChanged, this, &MainWindow::PortChosen);
    connect(displayOffButton_, &QPushButton::clicked, this, &MainWindow::SendDisplayOff);
    connect(greenButton_, &QPushButton::clicked, this, &MainWindow::SendGreen);
    connect(redButton_, &QPushButton::clicked, this, &MainWindow::SendRed);
    connect(newAddressButton_, &QPushButton::clicked, this, &MainWindow::SendNewAddress);
    connect(loadTestButton_, &QPushButton::clicked, this, &MainWindow::OpenLoadTestDialog);
    connect(dashesButton_, &QPushButton::clicked, this, &MainWindow::SendDashes);
    connect(eightsButton_, &QPushButton::clicked, this, &MainWindow::SendEights);
    connect(showAddressButton_, &QPushButton::clicked, this, &MainWindow::SendShowAddress);
    connect(firmwareButton_, &QPushButton::clicked, this, &MainWindow::SendFirmwareVersion);
    for (SegmentTile* tile : tiles_) {
        connect(tile, &SegmentTile::clicked, this, [this, tile] { SendSegment(tile->Segment()); });
    }
    displayValueField_->installEventFilter(new WholeNumberFieldFilter(displayValueField_));
    newAddressField_->installEventFilter(new WholeNumberFieldFilter(newAddressField_));
    displayValueField_->installEventFilter(this);  // leaving the field takes its number

    connect(&session_.Log(), &ConsoleLog::LinesReady, log_, &LogView::AppendLines);
    connect(&session_.Log(), &ConsoleLog::Cleared, log_, &LogView::clear);
    log_->SetJournalFileQuery(
        [this] { return QString::fromStdString(session_.LogJournal().CurrentFile()); });
    connect(log_, &LogView::OpenJournalRequested, this, &MainWindow::OpenJournal);
    connect(log_, &LogView::SaveJournalRequested, this, &MainWindow::SaveJournal);
    connect(log_, &LogView::DoubleClicked, this, &MainWindow::ExchangeRequested);
    LetEnterPressButtons(this);
    connect(&session_, &ConsoleSession::StateChanged, this, &MainWindow::UpdateControls);
    connect(&session_, &ConsoleSession::LoadTestChanged, this, &MainWindow::ShowLoadTestState);
    connect(&session_, &ConsoleSession::PortsChanged, this, &MainWindow::FillPortSelector);
    connect(&session_, &ConsoleSession::ScanProgress, this, &MainWindow::LetEventsRun);
}

}  // namespace dln7w
