/*
 * Drives the load-test settings dialog through real Qt widgets and checks what it shows, what it
 * stores and what the running test then does. Simple cases build a TfmTest directly, fill it with
 * Load and hand it to StoreLoadTest, with no event loop. Cases about OK, Cancel, Enter and Esc go
 * through RunDriven, which opens the modal dialog and works it from a queued callback. A Harness
 * supplies the scheduler under test with two timers and a sender that records frames, so effects
 * are read from settings, timer state and frame counts. Periods of about an hour keep real ticks
 * out, which makes those counts exact.
 */
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "loadtest/RecordingSender.h"
#include "loadtest/UTest.h"
#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

// Signed 32-bit like the stored IntervalMs, because QCOMPARE wants both sides of one type. A
// timer's Interval() is unsigned, so comparing it with this needs a cast.
constexpr int32_t Never = 3'600'000;  // an hour: no tick comes during a test

// The scheduler with its two timers, as the main window holds them.
struct Harness {
    TMMTimer intervalTimer;
    TMMTimer pauseTimer;
    test::RecordingSender sender;
    // Declared last because it is built from the three members above. It is therefore also
    // destroyed first, while the timers and the sender still exist.
    TLoadTest test{intervalTimer, pauseTimer, sender, [] { return uint8_t{9}; }, 1};

    // A running test with known settings and a count-down in progress.
    void StartRunning() {
        // Positional order is Enabled, IntervalMs, PauseMs, Color, StartValue: switched on, both
        // periods an hour, green, counting down from 20.
        test.Settings = {true, Never, Never, 1, 20};
        test.ApplyLoadTest();
        // Applying has already ticked once; calling the handler by hand gives the second tick
        // without waiting an hour. Tests that use this start rely on exactly two recorded frames
        // and on Countdown being 19.
        test.tmIntervalTimer(intervalTimer);  // Countdown 19
    }
};

TfmTest* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The visibility check passes over a TfmTest that exists but is not shown, so only the
        // dialog now on screen is driven.
        if (auto* dialog = qobject_cast<TfmTest*>(w); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Runs the whole dialog action; `drive` works the dialog once it is shown and must close it.
bool RunDriven(TLoadTest& test, std::function<void(TfmTest&)> drive) {
    bool driven = false;
    // Must be queued before the dialog opens: RunLoadTestDialog blocks until the dialog closes,
    // and its event loop is what runs this callback. Capturing locals by reference works because
    // they live until that call has returned.
    QTimer::singleShot(0, [&] {
        TfmTest* dialog = OpenDialog();
        if (dialog == nullptr)
            return;
        driven = true;
        drive(*dialog);
        // QVERIFY and QCOMPARE inside `drive` return from that lambda alone, so control still
        // arrives here after a failed check, and rejecting lets the blocked call end.
        if (dialog->isVisible())
            dialog->reject();  // a failed step must not leave it open
    });
    const bool accepted = RunLoadTestDialog(nullptr, test);
    // True needs both a dialog that was found and driven and an accepted result.
    return driven && accepted;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot named with the suffix _data is not a test itself: it fills the table whose rows the slot of
// the same base name runs through, once per row.
class UTestTest : public QObject {
    Q_OBJECT

  private slots:
    void layoutAndTexts();
    void tabOrder();
    void loadShowsTheSettings();
    void cancelChangesNothing();
    void okStoresAndApplies();
    void enterAcceptsAndEscRejects();
    void startValueRule_data();
    void startValueRule();
    void valuesStoredWhetherTickedOrNot_data();
    void valuesStoredWhetherTickedOrNot();
    void tickingTheGroupOffStopsARunningTest();
    void displayKeyFilter();
    void displayKeyFilterSwallowsClipboardShortcuts();
    void spinEditsTakeNoClipboardShortcuts();
};

void UTestTest::layoutAndTexts() {
    TfmTest d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Тестирование"));
    QCOMPARE(d.size(), QSize(282, 186));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog. Its height of
    // 186 is the group's 145 plus the bottom panel's 41.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(d.font().pointSize(), 8);
    QVERIFY(d.gbOptions->isCheckable());
    QCOMPARE(d.gbOptions->title(), QStringLiteral(" Нагрузка "));
    QCOMPARE(d.gbOptions->geometry(), QRect(0, 0, 282, 145));
    QCOMPARE(d.pBottom->geometry(), QRect(0, 145, 282, 41));
    const struct {
        const char* name;
        QRect geometry;
    } places[] = {
        {"lblInterval", {12, 23, 175, 13}},      {"edInterval", {192, 20, 57, 21}},
        {"lblPauseInterval", {38, 47, 146, 13}}, {"edPause", {192, 44, 57, 21}},
        {"lblDisplay", {121, 72, 63, 13}},       {"edDisplay", {192, 69, 57, 21}},
        {"rgColor", {58, 96, 176, 38}},          {"btnOk", {118, 8, 75, 25}},
        {"btnCancel", {198, 8, 75, 25}},
    };
    // The lookup goes by objectName, so these names must match the ones set in the dialog. Each
    // geometry is relative to the widget's own parent, not to the dialog.
    for (const auto& p : places) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(p.name));
        QVERIFY2(w != nullptr, p.name);
        // QRect::right() is left + width - 1, so lblInterval must end at 12 + 175 - 1 = 186
        // however wide it gets. Its right edge, top and height are fixed and only the left edge
        // may move.
        if (qobject_cast<QLabel*>(w) != nullptr) {
            // Labels may grow to the left when the fallback font is wider than Tahoma.
            QCOMPARE(w->geometry().right(), p.geometry.right());
            QCOMPARE(w->geometry().top(), p.geometry.top());
            QCOMPARE(w->height(), p.geometry.height());
            QVERIFY(w->width() >= p.geometry.width());
            // A label narrower than its size hint would cut off its text.
            QVERIFY(w->width() >= w->sizeHint().width());
        } else {
            QCOMPARE(w->geometry(), p.geometry);
        }
    }
    QCOMPARE(d.lblInterval->text(), QStringLiteral("Интервал посылки команды (мс) : "));
    QCOMPARE(d.lblPauseInterval->text(), QStringLiteral("Пауза между пакетами (мс) :"));
    QCOMPARE(d.lblDisplay->text(), QStringLiteral("Индикация :"));
    QCOMPARE(d.rgColor->title(), QStringLiteral(" Цвет "));
    QCOMPARE(d.rbRed->text(), QStringLiteral("Красный"));
    QCOMPARE(d.rbGreen->text(), QStringLiteral("Зеленый"));
    QVERIFY(d.rbRed->isChecked());
    QCOMPARE(d.rbRed->y(), d.rbGreen->y());  // two columns
    QCOMPARE(d.edInterval->value(), 1000);
    QCOMPARE(d.edPause->value(), 3);
    // The full int range lets a stored period, even a negative one, be shown unchanged instead of
    // being clamped by the spin box.
    QCOMPARE(d.edInterval->minimum(), INT_MIN);
    QCOMPARE(d.edInterval->maximum(), INT_MAX);
    QVERIFY(d.edInterval->alignment() & Qt::AlignRight);
    QCOMPARE(d.edDisplay->text(), QStringLiteral("88"));
    QCOMPARE(d.edDisplay->maxLength(), 3);
    QCOMPARE(d.btnOk->text(), QStringLiteral("ОК"));
    QVERIFY(d.btnOk->isDefault());
    QCOMPARE(d.btnCancel->text(), QStringLiteral("Отмена"));
}

void UTestTest::tabOrder() {
    TfmTest d;
    const QList<QWidget*> expected = {d.gbOptions, d.edInterval, d.edPause, d.edDisplay,
                                      d.rbRed,     d.rbGreen,    d.btnOk,   d.btnCancel};
    QList<QWidget*> seen;
    QWidget* w = d.gbOptions;
    // The focus chain is a ring that also holds widgets outside the expected list; those are
    // passed over. The cap of 64 steps ends the walk when an expected widget is not in the chain,
    // and the comparison then fails on a short list.
    for (int i = 0; i < 64 && seen.size() < expected.size(); ++i, w = w->nextInFocusChain()) {
        if (expected.contains(w) && !seen.contains(w))
            seen.append(w);
    }
    QCOMPARE(seen, expected);
}

void UTestTest::loadShowsTheSettings() {
    TfmTest d;
    // 300 does not fit in a byte, so this also shows that the start value is displayed whole.
    d.Load({false, 250, 7, 1, 300});
    QVERIFY(!d.gbOptions->isChecked());
    QVERIFY(!d.edInterval->isEnabled());  // inputs open disabled with the test off
    QCOMPARE(d.edInterval->value(), 250);
    QCOMPARE(d.edPause->value(), 7);
    QVERIFY(d.rbGreen->isChecked());
    QCOMPARE(d.edDisplay->text(), QStringLiteral("300"));
    // Loading again into the same dialog checks the way back: the inputs become enabled, and
    // colour 0 selects red after green.
    d.Load({true, -5, 0, 0, 88});
    QVERIFY(d.gbOptions->isChecked());
    QVERIFY(d.edInterval->isEnabled());
    QCOMPARE(d.edInterval->value(), -5);
    QVERIFY(d.rbRed->isChecked());
}

void UTestTest::cancelChangesNothing() {
    Harness h;
    h.StartRunning();
    // Taken before the dialog opens, so that a timer stopped or replaced by cancelling would show
    // as a different id.
    const uint32_t intervalId = h.intervalTimer.TimerId();
    const uint32_t pauseId = h.pauseTimer.TimerId();
    const bool accepted = RunDriven(h.test, [](TfmTest& d) {
        d.gbOptions->setChecked(false);
        d.edInterval->setValue(5);
        d.edDisplay->setText(QStringLiteral("1"));
        d.rbRed->setChecked(true);
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!accepted);
    QCOMPARE(h.test.Settings.Enabled, true);
    QCOMPARE(h.test.Settings.IntervalMs, Never);
    QCOMPARE(h.test.Settings.Color, uint8_t{1});
    QCOMPARE(h.test.Settings.StartValue, uint16_t{20});
    QCOMPARE(h.test.Countdown, uint8_t{19});
    QCOMPARE(h.intervalTimer.TimerId(), intervalId);
    QCOMPARE(h.pauseTimer.TimerId(), pauseId);
    // Both frames come from StartRunning; cancelling sent none.
    QCOMPARE(h.sender.Frames().size(), std::size_t{2});
}

void UTestTest::okStoresAndApplies() {
    Harness h;
    h.StartRunning();
    const bool accepted = RunDriven(h.test, [](TfmTest& d) {
        QVERIFY(d.gbOptions->isChecked());  // loaded from the running test
        QCOMPARE(d.edDisplay->text(), QStringLiteral("20"));
        // The two periods differ from each other and from the old ones, so swapped or unsaved
        // fields would be noticed.
        d.edInterval->setValue(Never - 1);
        d.edPause->setValue(Never - 2);
        d.rbRed->setChecked(true);
        d.edDisplay->setText(QStringLiteral("5"));
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    QVERIFY(accepted);
    QCOMPARE(h.test.Settings.IntervalMs, Never - 1);
    QCOMPARE(h.test.Settings.PauseMs, Never - 2);
    QCOMPARE(h.test.Settings.Color, uint8_t{0});
    QCOMPARE(h.test.Settings.StartValue, uint16_t{5});
    // Countdown went back to 0, so the apply's tick starts a new cycle at 5, in red.
    const auto frames = h.sender.Frames();
    // Two frames from StartRunning and one from the apply. Checking the count first also
    // guarantees that back() has an element.
    QCOMPARE(frames.size(), std::size_t{3});
    QVERIFY(frames.back() == (test::SentFrame{true, CmdDisplayRed, 5, 0}));
    QCOMPARE(h.intervalTimer.Interval(), static_cast<uint32_t>(Never - 1));
    QVERIFY(h.intervalTimer.GetEnabled());
    h.test.Stop();
}

void UTestTest::enterAcceptsAndEscRejects() {
    Harness h;
    h.test.ResetLoadTest();
    QVERIFY(RunDriven(h.test, [](TfmTest& d) {
        d.gbOptions->setChecked(true);  // the inputs of a test that is off open disabled
        // Accepting starts the test for real, so long periods are needed here too.
        d.edInterval->setValue(Never);
        d.edPause->setValue(Never);
        d.edDisplay->setFocus();
        d.edDisplay->setText(QString());
        QTest::keyClicks(d.edDisplay, QStringLiteral("42"));
        // Return is sent to the edit, not to a button, so acceptance depends on the default button
        // reacting to it.
        QTest::keyClick(d.edDisplay, Qt::Key_Return);
    }));
    QCOMPARE(h.test.Settings.StartValue, uint16_t{42});
    h.test.Stop();
    QVERIFY(!RunDriven(h.test, [](TfmTest& d) {
        d.edDisplay->setFocus();
        d.edDisplay->setText(QStringLiteral("7"));
        QTest::keyClick(d.edDisplay, Qt::Key_Escape);
    }));
    QCOMPARE(h.test.Settings.StartValue, uint16_t{42});
}

void UTestTest::startValueRule_data() {
    QTest::addColumn<QString>("text");
    // An int column, because the expected results go up to 65531; the stored 16-bit value is
    // widened before it is compared.
    QTest::addColumn<int>("stored");
    // Each text has at most three characters, the edit's maximum length; setText would cut a
    // longer one and the row would test something else.
    QTest::newRow("decimal") << "123" << 123;
    QTest::newRow("above 255 kept whole") << "300" << 300;
    QTest::newRow("fraction") << "1.5" << 88;
    QTest::newRow("empty") << "" << 88;
    QTest::newRow("dot only") << "." << 88;
    QTest::newRow("hex") << "$FF" << 255;
    // 65536 - 5 = 65531.
    QTest::newRow("negative wraps in 16 bits") << "-5" << 65531;  // only by pasting
}

void UTestTest::startValueRule() {
    QFETCH(QString, text);
    QFETCH(int, stored);
    Harness h;
    h.test.ResetLoadTest();
    TfmTest d;
    d.Load(h.test.Settings);
    // setText raises no key events, so the key filter does not see the text and even a minus sign
    // gets through.
    d.edDisplay->setText(text);
    StoreLoadTest(d, h.test);
    QCOMPARE(int{h.test.Settings.StartValue}, stored);
}

void UTestTest::valuesStoredWhetherTickedOrNot_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

void UTestTest::valuesStoredWhetherTickedOrNot() {
    QFETCH(bool, ticked);
    Harness h;
    h.test.ResetLoadTest();
    TfmTest d;
    d.Load(h.test.Settings);
    d.gbOptions->setChecked(ticked);
    d.edInterval->setValue(Never);
    d.edPause->setValue(Never - 1);
    d.rbGreen->setChecked(true);
    d.edDisplay->setText(QStringLiteral("17"));
    StoreLoadTest(d, h.test);
    QCOMPARE(h.test.Settings.Enabled, ticked);
    QCOMPARE(h.test.Settings.IntervalMs, Never);
    QCOMPARE(h.test.Settings.PauseMs, Never - 1);
    QCOMPARE(h.test.Settings.Color, uint8_t{1});
    QCOMPARE(h.test.Settings.StartValue, uint16_t{17});
    QCOMPARE(h.intervalTimer.GetEnabled(), ticked);
    // A ticked apply sends its first frame at once, without waiting for the interval; an unticked
    // one sends nothing.
    QCOMPARE(h.sender.Frames().size(), std::size_t{ticked ? 1u : 0u});
    h.test.Stop();
}

void UTestTest::tickingTheGroupOffStopsARunningTest() {
    Harness h;
    h.StartRunning();
    QVERIFY(h.intervalTimer.GetEnabled());
    QVERIFY(RunDriven(h.test, [](TfmTest& d) {
        d.gbOptions->setChecked(false);
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
    }));
    QVERIFY(!h.test.Settings.Enabled);
    QVERIFY(!h.intervalTimer.GetEnabled());
    QVERIFY(!h.pauseTimer.GetEnabled());
    QCOMPARE(h.test.Countdown, uint8_t{0});
    // Still the two frames from StartRunning: switching off resets the countdown from 19 to 0
    // without sending anything.
    QCOMPARE(h.sender.Frames().size(), std::size_t{2});
}

void UTestTest::displayKeyFilter() {
    TfmTest d;
    d.edDisplay->setText(QString());
    // The letters, the minus and the space are dropped, so "1a-" leaves "1" and ".x 2" adds ".2".
    QTest::keyClicks(d.edDisplay, QStringLiteral("1a-"));
    QTest::keyClicks(d.edDisplay, QStringLiteral(".x 2"));
    QCOMPARE(d.edDisplay->text(), QStringLiteral("1.2"));
    // Navigation, Delete and Backspace still edit.
    QTest::keyClick(d.edDisplay, Qt::Key_Home);
    // Home and Delete take the "1" away; End and Backspace below then take the "2", leaving the
    // dot.
    QTest::keyClick(d.edDisplay, Qt::Key_Delete);
    QCOMPARE(d.edDisplay->text(), QStringLiteral(".2"));
    QTest::keyClick(d.edDisplay, Qt::Key_End);
    QTest::keyClick(d.edDisplay, Qt::Key_Backspace);
    QCOMPARE(d.edDisplay->text(), QStringLiteral("."));
}

void UTestTest::displayKeyFilterSwallowsClipboardShortcuts() {
    TfmTest d;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("77"));
    d.edDisplay->setText(QStringLiteral("12"));
    // Without a selection copy and cut would do nothing anyway, and the checks below would prove
    // nothing. With it, a working shortcut would put "12" on the clipboard, and cut would also
    // empty the edit.
    d.edDisplay->selectAll();
    QTest::keyClick(d.edDisplay, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(d.edDisplay, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(d.edDisplay->text(), QStringLiteral("12"));
    QCOMPARE(clipboard->text(), QStringLiteral("77"));
    d.edDisplay->setText(QString());
    QTest::keyClick(d.edDisplay, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(d.edDisplay->text(), QString());
    d.edDisplay->setText(QStringLiteral("34"));
    d.edDisplay->setCursorPosition(2);
    QTest::keyClick(d.edDisplay, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(d.edDisplay, Qt::Key_5);  // would replace "34" had Ctrl+A selected it
    QCOMPARE(d.edDisplay->text(), QStringLiteral("345"));
    // The 5 was typed and could be undone, so a working Ctrl+Z would bring back "34".
    QTest::keyClick(d.edDisplay, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(d.edDisplay->text(), QStringLiteral("345"));
    // The context menu's paste is left alone: the edit itself can still paste.
    d.edDisplay->setText(QString());
    // Calls the slot directly, with no key event for the filter to swallow.
    d.edDisplay->paste();
    QCOMPARE(d.edDisplay->text(), QStringLiteral("77"));
}

void UTestTest::spinEditsTakeNoClipboardShortcuts() {
    TfmTest d;
    // 5 differs from both initial values, 1000 and 3, so a paste that got through would change
    // either box.
    QGuiApplication::clipboard()->setText(QStringLiteral("5"));
    for (QSpinBox* spin : {d.edInterval, d.edPause}) {
        const int before = spin->value();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(spin->value(), before);
        // With no context menu either, the mouse offers no way round the blocked shortcuts.
        QCOMPARE(spin->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

}  // namespace dln7w

// Supplies main() with the application object that widgets need. The class has Q_OBJECT in a
// source file, so its moc output is included below, after the definition it refers to.
QTEST_MAIN(dln7w::UTestTest)
#include "UTestTest.moc"
