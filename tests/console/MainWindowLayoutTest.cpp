// The main window's controls: names, texts, places, fonts, tab order and the state after the
// show event.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/SegmentTile.h"
#include "console/WindowTestSupport.h"
#include "forms/FormWidgets.h"
#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::IsolatedPortRoots;

// Compares the started window with fixed expectations: geometry, captions, fonts, tab order and
// which controls are enabled. No port is registered and nothing connects, so it is the
// disconnected state that is checked. Some tests compare exact numbers from tables, while others
// derive limits from font metrics or the style, because those vary with the fonts and style at
// hand. Controls are looked up by object name, so renaming one in the window breaks the tables
// here. Each test, and each table row, gets its own session and window.
class MainWindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once, before the first init(), so the group box setting is in place when the first
    // window is built.
    void initTestCase() { dln7w::UseClassicGroupBoxes(); }
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void textsFitTheirControls();
    void segmentTiles();
    void logGroup();
    void hiddenColourGroup();
    void tabOrder();
    void startPreparesTheWindow();
    void addressList();
    void disconnectedState();
    void broadcastDisablesTheAddress();
    void firstControlShowsItsFocus();
    void controlsStayClearOfTheirFrames();

  private:
    template <class T>
    T* C(const char* name) {
        return dln7w::test::Control<T>(*w_, name);
    }

    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
};

// Goes on only once the window reports its start as done, because several tests read what the
// start fills in. If the check fails here, Qt Test does not run the test function.
void MainWindowLayoutTest::init() {
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    QVERIFY(dln7w::test::ShowStarted(*w_));
}

// The window goes first because it was built on the session.
void MainWindowLayoutTest::cleanup() {
    w_.reset();
    session_.reset();
}

void MainWindowLayoutTest::window() {
    QCOMPARE(w_->objectName(), QStringLiteral("fmMain"));
    QCOMPARE(w_->size(), QSize(479, 363));
    // Minimum and maximum both equal the size, which means that the window cannot be resized; the
    // fixed coordinates in controls_data() depend on that.
    QCOMPARE(w_->minimumSize(), QSize(479, 363));
    QCOMPARE(w_->maximumSize(), QSize(479, 363));
    // The caption and the frame's boxes are the top-level window's (ConsoleWindowTest).
    QCOMPARE(w_->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(w_->font().pointSize(), 8);
    // A size in pixels, unlike the window's font in points, does not change with the screen's
    // resolution, so three digits keep fitting the fixed field.
    QCOMPARE(C<QLineEdit>("edDispValue")->font().pixelSize(), 43);
    QCOMPARE(C<QLineEdit>("edDispValue")->maxLength(), 3);
}

void MainWindowLayoutTest::controls_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // The row's name is also the control's object name: controls() reads it back from the data
    // tag. Geometry is x, y, width and height relative to the parent named in the row, not to the
    // window.
    auto row = [](const char* name, const char* parent, QRect geometry, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(parent) << geometry << QString::fromUtf8(text);
    };
    row("gbConnect", "fmMain", {8, 8, 209, 127}, " Подключение ");
    row("lblComPort", "gbConnect", {5, 21, 54, 13}, "COM порт:");
    // Empty because this fixture has no port to list, so the selector has no current entry.
    row("cbComPort", "gbConnect", {62, 18, 138, 21}, "");
    row("lblAddress", "gbConnect", {73, 45, 38, 13}, "Адрес: ");
    row("cbAddress", "gbConnect", {117, 41, 83, 21}, "00 (00)");
    row("cbBroadCast", "gbConnect", {73, 68, 138, 17}, "Широковещательный");
    row("btnConnect", "gbConnect", {5, 91, 92, 25}, "Подключиться");
    row("btnDisconnect", "gbConnect", {108, 91, 92, 25}, "Отключиться");
    // The left groups are stacked: the one above ends at 8 + 127 = 135, and this one ends at 136 +
    // 154 = 290, level with the bottom of gbTest at 8 + 282.
    row("gbCommands", "fmMain", {8, 136, 209, 154}, " Команды ");
    row("btnDisplayOff", "gbCommands", {7, 20, 106, 25}, "Погасить табло");
    row("btnDisplayGreen", "gbCommands", {7, 51, 106, 25}, "Зажечь зеленым");
    row("btnDisplayRed", "gbCommands", {7, 82, 106, 25}, "Зажечь красным");
    row("edDispValue", "gbCommands", {119, 47, 81, 60}, "188");
    row("btnNewAddr", "gbCommands", {7, 112, 106, 25}, "Новый адрес");
    row("edNewAddr", "gbCommands", {119, 114, 81, 21}, "0");
    row("btnTest", "gbCommands", {188, 23, 16, 16}, "...");
    row("lbLabel", "gbCommands", {119, 25, 63, 13}, "Индикация :");
    row("gbTest", "fmMain", {223, 8, 250, 282}, " Тесты ");
    row("btnDrawMinus", "gbTest", {6, 17, 107, 25}, "Вывести прочерки");
    row("btnDraw88", "gbTest", {124, 17, 115, 25}, "Вывести восьмерки");
    row("btnDrawAddr", "gbTest", {6, 46, 83, 25}, "Вывести адрес");
    row("btnDrawVer", "gbTest", {92, 46, 147, 25}, "Вывести вресию прошивки");
    row("GroupBox2", "gbTest", {3, 77, 219, 153}, "");
    // This group is hidden, but its place and caption are checked all the same;
    // hiddenColourGroup() checks that it stays out of sight.
    row("rgColor", "gbTest", {26, 236, 176, 38}, " Цвет ");
    // Spans the full width and ends at 295 + 68 = 363, the window's height, so a change to either
    // has to be matched by the other.
    row("gbLog", "fmMain", {0, 295, 479, 68}, " Сообщения: ");
}

// Lets one table column serve for different kinds of control: the caption of a button, label or
// group, the content of a line edit, the current entry of a combo box. Any other widget gives an
// empty string.
QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return QString();
}

void MainWindowLayoutTest::controls() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* control = w_->findChild<QWidget*>(name);
    // Stops the row here when the name is unknown, before the pointer is used.
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    if (qobject_cast<QLabel*>(control) != nullptr) {
        // Labels size themselves to their text: a pixel or two wider than with Tahoma at most.
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->height(), geometry.height());
        // For lblComPort, 54 wide in the table, widths from 54 to 57 pass. Position and height
        // stay exact.
        QVERIFY(control->width() >= geometry.width() && control->width() <= geometry.width() + 3);
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    QCOMPARE(TextOf(control), text);
}

// The fallback font must not clip a caption: each text fits the width its control gives it.
void MainWindowLayoutTest::textsFitTheirControls() {
    for (auto* b : w_->findChildren<QPushButton*>()) {
        // The 92 pixel wide connect button leaves 88 for its caption, and the 16 pixel wide
        // btnTest leaves 12 for its dots.
        const int room = b->width() - 4;  // the button's frame
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= room, qPrintable(b->text()));
    }
    for (auto* l : w_->findChildren<QLabel*>()) {
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->text()));
        // Allows the font two pixels more than the label's height, so a 13 pixel label accepts a
        // font up to 15 high.
        QVERIFY2(l->fontMetrics().height() <= l->height() + 2, qPrintable(l->text()));
    }
    const int indicator = 20;  // check box square and gap
    // Written as text plus indicator against the full width: of 138 pixels, 118 are left for the
    // caption.
    QVERIFY(C<QCheckBox>("cbBroadCast")
                    ->fontMetrics()
                    .horizontalAdvance(C<QCheckBox>("cbBroadCast")->text()) +
                indicator <=
            C<QCheckBox>("cbBroadCast")->width());
    // Measures 888 as a sample of three digits, the most the field holds. Eight pixels are set
    // aside, so the digits get 81 - 8 = 73.
    QVERIFY(C<QLineEdit>("edDispValue")->fontMetrics().horizontalAdvance(QStringLiteral("888")) +
                8 <=
            C<QLineEdit>("edDispValue")->width());
}

void MainWindowLayoutTest::segmentTiles() {
    struct Tile {
        const char* name;
        QRect geometry;
    };
    // The position in this table is the segment number the tile must report, so the order matters
    // as much as the geometry. The second digit is not an exact shifted copy of the first:
    // BtnSegC1 starts at y 89 but BtnSegC2 at 87, so both are listed in full.
    const Tile tiles[dln7w::SegmentCount] = {
        {"BtnSegA1", {152, 9, 41, 9}},  {"BtnSegB1", {193, 24, 9, 41}},
        {"BtnSegC1", {193, 89, 9, 41}}, {"BtnSegD1", {152, 135, 41, 9}},
        {"BtnSegE1", {144, 87, 9, 41}}, {"BtnSegF1", {144, 24, 9, 41}},
        {"BtnSegG1", {152, 71, 41, 9}}, {"BtnSegH1", {14, 24, 9, 41}},
        {"BtnSegA2", {64, 9, 41, 9}},   {"BtnSegB2", {104, 24, 9, 41}},
        {"BtnSegC2", {104, 87, 9, 41}}, {"BtnSegD2", {64, 135, 41, 9}},
        {"BtnSegE2", {56, 87, 9, 41}},  {"BtnSegF2", {56, 24, 9, 41}},
        {"BtnSegG2", {64, 72, 41, 9}},  {"BtnSegH2", {14, 88, 9, 41}},
    };
    for (int tag = 0; tag < dln7w::SegmentCount; ++tag) {
        const Tile& t = tiles[tag];
        auto* tile = w_->findChild<dln7w::SegmentTile*>(QLatin1String(t.name));
        QVERIFY2(tile != nullptr, t.name);
        QCOMPARE(tile->parentWidget(), C<QGroupBox>("GroupBox2"));
        QCOMPARE(tile->geometry(), t.geometry);
        // The actions test adds this number to 32 to get the command a tile sends, so a swapped
        // pair would light the wrong segment even with each tile in its right place.
        QCOMPARE(tile->Segment(), tag);
        QVERIFY(tile->text().isEmpty());
    }
    QCOMPARE(C<QGroupBox>("GroupBox2")->toolTip(), QStringLiteral("Панель отправки команд"));
    QCOMPARE(C<QGroupBox>("GroupBox2")->font().pixelSize(), 13);
}

void MainWindowLayoutTest::logGroup() {
    auto* log = C<dln7w::LogView>("mLog");
    QCOMPARE(log->objectName(), QStringLiteral("mLog"));
    QCOMPARE(log->parentWidget(), C<QGroupBox>("gbLog"));
    QVERIFY(!log->isReadOnly());
    QCOMPARE(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The view's background must match the group's, so that it does not stand out as a separate
    // input field although it can be edited.
    QCOMPARE(log->palette().color(QPalette::Base),
             C<QGroupBox>("gbLog")->palette().color(QPalette::Window));
    // Fills the group below its caption.
    QVERIFY(log->geometry().left() <= 8);
    // QRect::right() is the last column inside, so with a width of 479 the view must reach column
    // 470 and leaves at most eight free. The bottom works the same way: row 59 of 68 or lower.
    QVERIFY(log->geometry().right() >= C<QGroupBox>("gbLog")->width() - 9);
    QVERIFY(log->geometry().bottom() >= C<QGroupBox>("gbLog")->height() - 9);
    QVERIFY(log->height() >= 40);
}

void MainWindowLayoutTest::hiddenColourGroup() {
    // isHidden() tells that the group itself was hidden. A bare !isVisible() would also hold if
    // only the window around it were not shown.
    QVERIFY(C<QGroupBox>("rgColor")->isHidden());
    QCOMPARE(C<QRadioButton>("rgColorRed")->text(), QStringLiteral("Красный"));
    QCOMPARE(C<QRadioButton>("rgColorGreen")->text(), QStringLiteral("Зеленый"));
    QVERIFY(C<QRadioButton>("rgColorRed")->isChecked());
    QVERIFY(C<QRadioButton>("rgColorRed")->y() ==
            C<QRadioButton>("rgColorGreen")->y());  // two columns
}

// Walks Qt's focus chain instead of pressing Tab, because Tab skips disabled controls and most of
// these are disabled without a connection.
void MainWindowLayoutTest::tabOrder() {
    QStringList expected = {
        "cbComPort",     "cbAddress",       "cbBroadCast",   "btnConnect",  "btnDisconnect",
        "btnDisplayOff", "btnDisplayGreen", "btnDisplayRed", "edDispValue", "btnNewAddr",
        "edNewAddr",     "btnTest",         "btnDrawMinus",  "btnDraw88",   "btnDrawAddr",
        "btnDrawVer",    "BtnSegA1",        "BtnSegB1",      "BtnSegC1",    "BtnSegD1",
        "BtnSegE1",      "BtnSegF1",        "BtnSegG1",      "BtnSegH1",    "BtnSegA2",
        "BtnSegB2",      "BtnSegC2",        "BtnSegD2",      "BtnSegE2",    "BtnSegF2",
        "BtnSegG2",      "BtnSegH2",        "mLog"};
    QStringList chain;
    QWidget* w = w_->nextInFocusChain();
    // The chain is a ring through all the window's widgets, so the walk ends when it comes back to
    // the window.
    while (w != w_.get()) {
        // Labels, group boxes and inner parts of controls are in the ring too and are passed over.
        // A listed control that is missing or out of place still makes the lists differ.
        if (expected.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    }
    QCOMPARE(chain, expected);
}

void MainWindowLayoutTest::startPreparesTheWindow() {
    // 255 addresses all panels; it appears as FF in the broadcast frames of the actions test. The
    // session starts with it although the broadcast box is not ticked.
    QCOMPARE(session_->TargetAddress(), uint8_t{255});
    QCOMPARE(w_->DisplayValue(), uint16_t{188});
    // No port at all: an empty selector, the one line about it, and a usable connect button.
    QCOMPARE(C<QComboBox>("cbComPort")->count(), 0);
    // Retries because the line may reach the log view later than the start itself; comparing the
    // whole list also shows that it is reported only once.
    QTRY_COMPARE(dln7w::test::LogMessages(*w_, *session_),
                 QStringList{QStringLiteral("Нет доступных COM-портов!")});
    QVERIFY(C<QPushButton>("btnConnect")->isEnabled());
}

// The index is the address, written as two hexadecimal digits and then in decimal with at least
// two: 10 gives "0A (10)". The list ends at 254 because 255 is the broadcast address, which has
// its own check box.
void MainWindowLayoutTest::addressList() {
    QComboBox* list = C<QComboBox>("cbAddress");
    QCOMPARE(list->count(), 255);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(list->itemText(0), QStringLiteral("00 (00)"));
    QCOMPARE(list->itemText(1), QStringLiteral("01 (01)"));
    QCOMPARE(list->itemText(10), QStringLiteral("0A (10)"));
    QCOMPARE(list->itemText(254), QStringLiteral("FE (254)"));
    QVERIFY(!list->isEditable());
    QVERIFY(!C<QComboBox>("cbComPort")->isEditable());
}

void MainWindowLayoutTest::disconnectedState() {
    // Looks at direct children only, since a combo box has inner widgets of its own that are not
    // controls of the form.
    for (QWidget* c :
         C<QGroupBox>("gbConnect")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // One comparison covers both cases: the disconnect button must be disabled, and its
        // siblings, labels included, must be enabled.
        QCOMPARE(c->isEnabled(), c != C<QPushButton>("btnDisconnect"));
    }
    for (QGroupBox* g : {C<QGroupBox>("gbCommands"), C<QGroupBox>("gbTest")}) {
        for (QWidget* c : g->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        }
    }
    // The tiles sit in GroupBox2, which is disabled with the rest of the test group.
    for (auto* tile : w_->findChildren<dln7w::SegmentTile*>()) QVERIFY(!tile->isEnabled());
}

// Clicks twice to show that the box works in both directions; the address list must become usable
// again when the box is cleared.
void MainWindowLayoutTest::broadcastDisablesTheAddress() {
    QTest::mouseClick(C<QCheckBox>("cbBroadCast"), Qt::LeftButton);
    QVERIFY(C<QCheckBox>("cbBroadCast")->isChecked());
    QVERIFY(!C<QComboBox>("cbAddress")->isEnabled());
    QTest::mouseClick(C<QCheckBox>("cbBroadCast"), Qt::LeftButton);
    QVERIFY(C<QComboBox>("cbAddress")->isEnabled());
}

void MainWindowLayoutTest::firstControlShowsItsFocus() {
    // Without an active window the application has no focus widget, so the window is activated and
    // waited for before the focus is read.
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QCOMPARE(QApplication::focusWidget(), C<QComboBox>("cbComPort"));
    // Focus reached as by Tab is drawn; focus set by a click is not, in most styles.
    QVERIFY(w_->testAttribute(Qt::WA_KeyboardFocusChange));
}

// Captions sit on the frame line, so the first row of controls is clear of the frame.
void MainWindowLayoutTest::controlsStayClearOfTheirFrames() {
    // Takes in nested groups as well, so GroupBox2 is checked both as a child of gbTest and as a
    // group holding the tiles.
    for (QGroupBox* group : w_->findChildren<QGroupBox*>()) {
        if (!group->isVisible())
            continue;
        QStyleOptionGroupBox option;
        // Fills in the general state only; the title and the parts have to be set by hand, and the
        // style needs the title to place the caption.
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect caption = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, group);
        // The frame's top line runs through the middle of the caption; a group without a title has
        // its line at the very top.
        const int frameTop = group->title().isEmpty() ? 0 : caption.center().y();
        for (QWidget* child :
             group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The log view is meant to fill its group, so logGroup() checks it against margins of
            // its own.
            if (!child->isVisible() || group->objectName() == QLatin1String("gbLog"))
                continue;
            // Top, left and bottom lines; a check box's empty end may reach past the right one.
            const QRect r = child->geometry();
            // In gbConnect, 127 high, the last row is 126, so a control must end at 125 or above;
            // btnConnect ends at 91 + 25 - 1 = 115.
            QVERIFY2(r.top() > frameTop + 1 && r.left() > 0 && r.bottom() < group->height() - 1,
                     qPrintable(child->objectName() + QStringLiteral(" touches the frame of ") +
                                group->objectName()));
        }
    }
}

QTEST_MAIN(MainWindowLayoutTest)
#include "MainWindowLayoutTest.moc"
