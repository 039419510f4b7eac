// The main window's controls: texts, positions (relative to the containing group), fonts and
// tab order (the order of creation), and which handler each control raises.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "console/ConsoleLog.h"
#include "console/LogView.h"
#include "console/SegmentTile.h"
#include "console/TfmMain.h"
#include "loadtest/IntKeyFilter.h"
#include "journal/Journal.h"

namespace dln7w {
namespace {

constexpr int ClientWidth = 479;
constexpr int ClientHeight = 363;
// The log group starts at y = 363 - 68 = 295, five pixels below the command and test groups, which
// both end at y = 290. A taller log needs a taller window or it covers them.
constexpr int LogHeight = 68;

// The forms ask for Tahoma 8 pt. Linux seldom has Tahoma, and fontconfig's stand-in (DejaVu
// Sans) is wide enough to clip several captions at these fixed sizes; Liberation Sans is
// metric-compatible with Arial, close to Tahoma's widths, and fits every text.
const QStringList FormFontFamilies = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")};

QFont FormFont() {
    QFont font;
    // The list is an order of preference: the second family is used where the first is not
    // installed.
    font.setFamilies(FormFontFamilies);
    font.setPointSize(8);
    return font;
}

// A child control at its absolute place inside `parent`, named as the window's field.
template <class W>
W* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    // The parent owns the widget and deletes it, so the pointers kept in the window's fields must
    // not be deleted by hand.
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

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                   int width, int height) {
    auto* l = Place<QLabel>(parent, name, left, top, width, height);
    // The text has to be set before the size hint is read below. The label only ever grows: a hint
    // of 41 on a 38-pixel label widens it to 41, while a hint of 30 leaves it at 38. Left edge and
    // height stay put.
    l->setText(text);
    // Labels size themselves to their text: a fallback font a pixel wider
    // than Tahoma then widens the label instead of cutting its last letter.
    if (l->sizeHint().width() > width)
        l->resize(l->sizeHint().width(), height);
    return l;
}

QGroupBox* PlaceGroup(QWidget* parent, const char* name, const QString& title, int left, int top,
                      int width, int height) {
    auto* g = Place<QGroupBox>(parent, name, left, top, width, height);
    g->setTitle(title);
    return g;
}

// Positions are relative to GroupBox2. The two sizes also fix the direction of the stroke, since
// the tile draws along its longer side: 41 by 9 lies flat, 9 by 41 stands upright.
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

void TfmMain::CreateControls() {
    setObjectName(QStringLiteral("fmMain"));
    // CustomizeWindowHint switches off the default title-bar set, leaving just the parts listed:
    // title, system menu and close button. Minimise and maximise are not among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The groups sit at absolute places with no layout to move them, so the window must not be
    // resized.
    setFixedSize(ClientWidth, ClientHeight);
    // Child widgets inherit this font unless they set their own, as edDispValue and GroupBox2 do.
    setFont(FormFont());
    CreateConnectGroup();
    CreateCommandGroup();
    CreateTestGroup();
    CreateLogGroup();
}

void TfmMain::CreateConnectGroup() {
    gbConnect = PlaceGroup(this, "gbConnect", QStringLiteral(" Подключение "), 8, 8, 209, 127);
    lblComPort = PlaceLabel(gbConnect, "lblComPort", QStringLiteral("COM порт:"), 5, 21, 54, 13);
    cbComPort = Place<QComboBox>(gbConnect, "cbComPort", 62, 18, 138, 21);
    lblAddress = PlaceLabel(gbConnect, "lblAddress", QStringLiteral("Адрес: "), 73, 45, 38, 13);
    cbAddress = Place<QComboBox>(gbConnect, "cbAddress", 117, 41, 83, 21);
    cbBroadCast = Place<QCheckBox>(gbConnect, "cbBroadCast", 73, 68, 138, 17);
    cbBroadCast->setText(QStringLiteral("Широковещательный"));
    btnConnect =
        PlaceButton(gbConnect, "btnConnect", QStringLiteral("Подключиться"), 5, 91, 92, 25);
    btnDisconnect =
        PlaceButton(gbConnect, "btnDisconnect", QStringLiteral("Отключиться"), 108, 91, 92, 25);
}

void TfmMain::CreateCommandGroup() {
    // The connection group ends at y = 8 + 127 = 135, so this one begins just below it. Changing
    // the height of either means moving the other.
    gbCommands = PlaceGroup(this, "gbCommands", QStringLiteral(" Команды "), 8, 136, 209, 154);
    btnDisplayOff =
        PlaceButton(gbCommands, "btnDisplayOff", QStringLiteral("Погасить табло"), 7, 20, 106, 25);
    btnDisplayGreen = PlaceButton(gbCommands, "btnDisplayGreen", QStringLiteral("Зажечь зеленым"),
                                  7, 51, 106, 25);
    btnDisplayRed =
        PlaceButton(gbCommands, "btnDisplayRed", QStringLiteral("Зажечь красным"), 7, 82, 106, 25);
    edDispValue = Place<QLineEdit>(gbCommands, "edDispValue", 119, 47, 81, 60);
    QFont big = FormFont();
    // A pixel size replaces the 8 points from FormFont and ties the digits to the field's fixed
    // height of 60 pixels.
    big.setPixelSize(43);
    edDispValue->setFont(big);
    // Three characters bound the number from 999 down to -99, and the latter is stored by
    // edDispValueExit as 65536 - 99 = 65437.
    edDispValue->setMaxLength(3);
    // This start value uses every stroke in the tile table: two for the leading 1 and seven for
    // each 8, 16 in all.
    edDispValue->setText(QStringLiteral("188"));
    btnNewAddr =
        PlaceButton(gbCommands, "btnNewAddr", QStringLiteral("Новый адрес"), 7, 112, 106, 25);
    edNewAddr = Place<QLineEdit>(gbCommands, "edNewAddr", 119, 114, 81, 21);
    edNewAddr->setText(QStringLiteral("0"));
    btnTest = PlaceButton(gbCommands, "btnTest", QStringLiteral("..."), 188, 23, 16, 16);
    // Ends at x = 119 + 63 = 182, so PlaceLabel can widen it by six pixels before it meets btnTest
    // at x = 188.
    lbLabel = PlaceLabel(gbCommands, "lbLabel", QStringLiteral("Индикация :"), 119, 25, 63, 13);
}

void TfmMain::CreateTestGroup() {
    gbTest = PlaceGroup(this, "gbTest", QStringLiteral(" Тесты "), 223, 8, 250, 282);
    btnDrawMinus =
        PlaceButton(gbTest, "btnDrawMinus", QStringLiteral("Вывести прочерки"), 6, 17, 107, 25);
    btnDraw88 =
        PlaceButton(gbTest, "btnDraw88", QStringLiteral("Вывести восьмерки"), 124, 17, 115, 25);
    btnDrawAddr =
        PlaceButton(gbTest, "btnDrawAddr", QStringLiteral("Вывести адрес"), 6, 46, 83, 25);
    btnDrawVer = PlaceButton(gbTest, "btnDrawVer", QStringLiteral("Вывести вресию прошивки"), 92,
                             46, 147, 25);
    // Must exist before CreateSegmentTiles, which uses it as the parent of each tile. The
    // outermost tiles reach x = 193 + 9 = 202 and y = 135 + 9 = 144, inside its 219 by 153 pixels.
    GroupBox2 = PlaceGroup(gbTest, "GroupBox2", QString(), 3, 77, 219, 153);
    GroupBox2->setToolTip(QStringLiteral("Панель отправки команд"));
    QFont tileFont;
    tileFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    tileFont.setPixelSize(13);
    GroupBox2->setFont(tileFont);
    CreateSegmentTiles();

    // Hidden and never read: the load test takes its colour from its own dialog.
    rgColor = PlaceGroup(gbTest, "rgColor", QStringLiteral(" Цвет "), 26, 236, 176, 38);
    rgColorRed = Place<QRadioButton>(rgColor, "rgColorRed", 8, 16, 80, 17);
    rgColorRed->setText(QStringLiteral("Красный"));
    rgColorRed->setChecked(true);
    rgColorGreen = Place<QRadioButton>(rgColor, "rgColorGreen", 92, 16, 80, 17);
    rgColorGreen->setText(QStringLiteral("Зеленый"));
    // Hiding the group hides both radio buttons with it. UpdateControls still enables and disables
    // the group along with the rest of gbTest, but that does not make it visible.
    rgColor->setVisible(false);
}

void TfmMain::CreateSegmentTiles() {
    // One number serves as the row in Tiles, the tile's tag and its slot in BtnSeg. Since the tag
    // selects the command sent, swapping two rows would make a tile light the wrong stroke. Tag 8,
    // for example, is BtnSegA2 at (64, 9).
    for (int tag = 0; tag < SegmentCount; ++tag) {
        const TilePlace& t = Tiles[tag];
        TSegmentTile* tile =
            Place<TSegmentTile>(GroupBox2, t.name, t.left, t.top, t.width, t.height);
        tile->SetTag(tag);
        BtnSeg[static_cast<std::size_t>(tag)] = tile;
    }
}

void TfmMain::CreateLogGroup() {
    gbLog = PlaceGroup(this, "gbLog", QStringLiteral(" Сообщения: "), 0, ClientHeight - LogHeight,
                       ClientWidth, LogHeight);
    // The one group that uses a layout: its single view fills the frame, less the small margins,
    // instead of having coordinates of its own.
    auto* layout = new QVBoxLayout(gbLog);
    layout->setContentsMargins(2, 0, 2, 2);
    // The same setting gave ConsoleLog its line limit in the constructor, so both work with one
    // number.
    mLog = new LogView(LogViewLinesFromEnvironment(), gbLog);
    layout->addWidget(mLog);
    // The palette is a copy, so the change takes effect only when it is set back. Base is the
    // colour behind the text; taking the group's window colour makes the log blend into the form.
    QPalette palette = mLog->palette();
    palette.setColor(QPalette::Base, gbLog->palette().color(QPalette::Window));
    mLog->setPalette(palette);
}

void TfmMain::ConnectHandlers() {
    // The constructor calls this after CreateControls and after log_ and journal_ are made,
    // because the connections below need all of them to exist.
    connect(btnConnect, &QPushButton::clicked, this, &TfmMain::btnConnectClick);
    connect(btnDisconnect, &QPushButton::clicked, this, &TfmMain::btnDisconnectClick);
    // This signal and the selector's currentIndexChanged below also fire when code changes the
    // control, not just on the user's action, so their handlers must cope with both.
    connect(cbBroadCast, &QCheckBox::toggled, this, &TfmMain::cbBroadCastClick);
    connect(cbComPort, &QComboBox::currentIndexChanged, this, &TfmMain::cbComPortChange);
    connect(btnDisplayOff, &QPushButton::clicked, this, &TfmMain::btnDisplayOffClick);
    connect(btnDisplayGreen, &QPushButton::clicked, this, &TfmMain::btnDisplayGreenClick);
    connect(btnDisplayRed, &QPushButton::clicked, this, &TfmMain::btnDisplayRedClick);
    connect(btnNewAddr, &QPushButton::clicked, this, &TfmMain::btnNewAddrClick);
    connect(btnTest, &QPushButton::clicked, this, &TfmMain::btnTestClick);
    connect(btnDrawMinus, &QPushButton::clicked, this, &TfmMain::btnDrawMinusClick);
    connect(btnDraw88, &QPushButton::clicked, this, &TfmMain::btnDraw88Click);
    connect(btnDrawAddr, &QPushButton::clicked, this, &TfmMain::btnDrawAddrClick);
    connect(btnDrawVer, &QPushButton::clicked, this, &TfmMain::btnDrawVerClick);
    for (TSegmentTile* tile : BtnSeg) {
        // The clicked signal does not say which tile sent it, so each closure keeps its own copy
        // of the pointer. Naming the window as context ends the connection when either object is
        // destroyed.
        connect(tile, &TSegmentTile::clicked, this, [this, tile] { BtnSegClick(tile); });
    }
    edDispValue->installEventFilter(new WholeNumberFieldFilter(edDispValue));
    edNewAddr->installEventFilter(new WholeNumberFieldFilter(edNewAddr));
    // Qt asks the filter installed last first, so the window sees the focus change before the
    // number filter does. Its eventFilter passes the event on, so the other filter still gets its
    // turn.
    edDispValue->installEventFilter(this);  // leaving the field takes its number
    // AddLog and ClearLog do not touch the view themselves; they go to ConsoleLog, and the view
    // follows through these two signals.
    connect(log_.get(), &ConsoleLog::LinesReady, mLog, &LogView::AppendLines);
    connect(log_.get(), &ConsoleLog::Cleared, mLog, &LogView::clear);
    // A query instead of a stored path: the journal is asked for its current file at each call, so
    // a change of file is picked up.
    mLog->SetJournalFileQuery([this] { return QString::fromStdString(journal_->CurrentFile()); });
    connect(mLog, &LogView::OpenJournalRequested, this, &TfmMain::OpenJournal);
    connect(mLog, &LogView::SaveJournalRequested, this, &TfmMain::SaveJournal);
}

}  // namespace dln7w
