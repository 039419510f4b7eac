// The load-test dialog: its layout, what it shows, what it hands back on OK (and not on
// Cancel), and its key filters. Applying the settings is the session's (SessionTest).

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

#include <climits>
#include <functional>
#include <optional>

#include "loadtest/dialog/LoadTestDialog.h"

namespace dln7w {
namespace {

// Drives a real LoadTestDialog widget by widget and checks what it shows and gives back. Some
// tests build a dialog that is never shown and call Load and Values on it directly. Others go
// through RunDriven, which queues a callback, opens the dialog with AskLoadTestSettings, and lets
// the callback click or type until it closes. Widgets are found by object name, so those names are
// part of what the tests rely on. The system clipboard is shared by the tests, so each one that
// uses it sets its text first.
constexpr int32_t Never = 3'600'000;  // an hour

// Searches the whole child tree, so nesting inside a group box or panel does not matter. The
// result is null when the name is missing or the widget is of another type, and callers use it
// unchecked: rename a widget in the dialog and the name here must follow.
template <class T>
T* In(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Visibility matters here: a test may keep its own unshown LoadTestDialog alive while another one
// runs, as storedNumberSurvivesARoundTrip does, and both are top-level widgets. Null when no such
// dialog is on screen.
LoadTestDialog* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<LoadTestDialog*>(w);
            dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Runs the dialog as the window does; `drive` works it once it is shown and must close it.
std::optional<LoadTestSettings> RunDriven(const LoadTestSettings& current,
                                          std::function<void(LoadTestDialog&)> drive) {
    bool driven = false;
    // Queued before the blocking call below, since nothing after that call runs until the dialog
    // closes. The zero timer fires once the dialog's own event loop turns. Capturing by reference
    // works because this function's frame is still alive then.
    QTimer::singleShot(0, [&] {
        LoadTestDialog* dialog = OpenDialog();
        if (dialog == nullptr)
            return;
        driven = true;
        // QVERIFY and QCOMPARE return only from the function they stand in, so a failed check
        // inside `drive` comes back here with the dialog still open.
        drive(*dialog);
        if (dialog->isVisible())
            dialog->reject();  // a failed step must not leave it open
    });
    auto result = AskLoadTestSettings(nullptr, current);
    // A result counts only if `drive` really ran; otherwise the caller gets an empty optional.
    return driven ? result : std::nullopt;
}

}  // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class LoadTestDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void layoutAndTexts();
    void tabOrder();
    void loadShowsTheSettings();
    void cancelGivesNothing();
    void okGivesWhatTheDialogHolds();
    void enterAcceptsAndEscRejects();
    void startValueRule_data();
    void startValueRule();
    void valuesGivenWhetherTickedOrNot_data();
    void valuesGivenWhetherTickedOrNot();
    void storedNumberSurvivesARoundTrip();
    void displayKeyFilter();
    void displayKeyFilterSwallowsClipboardShortcuts();
    void spinEditsTakeNoClipboardShortcuts();
};

// The dialog is used without Load, so the values checked near the end are the ones it is
// constructed with.
void LoadTestDialogTest::layoutAndTexts() {
    LoadTestDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Тестирование"));
    QCOMPARE(d.size(), QSize(282, 186));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(d.font().pointSize(), 8);
    QVERIFY(In<QGroupBox>(d, "gbOptions")->isCheckable());
    QCOMPARE(In<QGroupBox>(d, "gbOptions")->title(), QStringLiteral(" Нагрузка "));
    QCOMPARE(In<QGroupBox>(d, "gbOptions")->geometry(), QRect(0, 0, 282, 145));
    QCOMPARE(In<QWidget>(d, "pBottom")->geometry(), QRect(0, 145, 282, 41));
    // Positions are relative to each widget's parent, not to the dialog's corner.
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
    for (const auto& p : places) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(p.name));
        QVERIFY2(w != nullptr, p.name);
        // QRect::right() is x + width - 1, so lblInterval must end at 12 + 175 - 1 = 186 however
        // wide it has grown.
        if (qobject_cast<QLabel*>(w) != nullptr) {
            // Labels may grow to the left when the fallback font is wider than Tahoma.
            QCOMPARE(w->geometry().right(), p.geometry.right());
            QCOMPARE(w->geometry().top(), p.geometry.top());
            QCOMPARE(w->height(), p.geometry.height());
            QVERIFY(w->width() >= p.geometry.width());
            // At least the size hint wide, so the text is not cut off in the font actually used.
            QVERIFY(w->width() >= w->sizeHint().width());
        } else {
            QCOMPARE(w->geometry(), p.geometry);
        }
    }
    QCOMPARE(In<QLabel>(d, "lblInterval")->text(),
             QStringLiteral("Интервал посылки команды (мс) : "));
    QCOMPARE(In<QLabel>(d, "lblPauseInterval")->text(),
             QStringLiteral("Пауза между пакетами (мс) :"));
    QCOMPARE(In<QLabel>(d, "lblDisplay")->text(), QStringLiteral("Индикация :"));
    QCOMPARE(In<QGroupBox>(d, "rgColor")->title(), QStringLiteral(" Цвет "));
    QCOMPARE(In<QRadioButton>(d, "rbRed")->text(), QStringLiteral("Красный"));
    QCOMPARE(In<QRadioButton>(d, "rbGreen")->text(), QStringLiteral("Зеленый"));
    QVERIFY(In<QRadioButton>(d, "rbRed")->isChecked());
    QCOMPARE(In<QRadioButton>(d, "rbRed")->y(),
             In<QRadioButton>(d, "rbGreen")->y());  // two columns
    QCOMPARE(In<QSpinBox>(d, "edInterval")->value(), 1000);
    QCOMPARE(In<QSpinBox>(d, "edPause")->value(), 3);
    // The full int range means the spin box clamps nothing: a stored interval such as -5 is shown
    // as it is.
    QCOMPARE(In<QSpinBox>(d, "edInterval")->minimum(), INT_MIN);
    QCOMPARE(In<QSpinBox>(d, "edInterval")->maximum(), INT_MAX);
    // Masked rather than compared, because the alignment value also carries vertical flags.
    QVERIFY(In<QSpinBox>(d, "edInterval")->alignment() & Qt::AlignRight);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("88"));
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->maxLength(), 3);
    QCOMPARE(In<QPushButton>(d, "btnOk")->text(), QStringLiteral("ОК"));
    QVERIFY(In<QPushButton>(d, "btnOk")->isDefault());
    QCOMPARE(In<QPushButton>(d, "btnCancel")->text(), QStringLiteral("Отмена"));
}

void LoadTestDialogTest::tabOrder() {
    LoadTestDialog d;
    const QList<QWidget*> expected = {
        In<QGroupBox>(d, "gbOptions"), In<QSpinBox>(d, "edInterval"),
        In<QSpinBox>(d, "edPause"),    In<QLineEdit>(d, "edDisplay"),
        In<QRadioButton>(d, "rbRed"),  In<QRadioButton>(d, "rbGreen"),
        In<QPushButton>(d, "btnOk"),   In<QPushButton>(d, "btnCancel")};
    QList<QWidget*> seen;
    QWidget* w = In<QGroupBox>(d, "gbOptions");
    // The focus chain is a ring that also holds widgets not listed above, which are skipped. The
    // seen check keeps a second lap from adding duplicates, and the cap of 64 steps ends the walk
    // when an expected widget is not in the chain.
    for (int i = 0; i < 64 && seen.size() < expected.size(); ++i, w = w->nextInFocusChain()) {
        if (expected.contains(w) && !seen.contains(w))
            seen.append(w);
    }
    QCOMPARE(seen, expected);
}

void LoadTestDialogTest::loadShowsTheSettings() {
    LoadTestDialog d;
    // The fields are, in order: enabled, interval, pause, color (0 red, 1 green) and start value.
    d.Load({false, 250, 7, 1, 300});
    QVERIFY(!In<QGroupBox>(d, "gbOptions")->isChecked());
    QVERIFY(!In<QSpinBox>(d, "edInterval")->isEnabled());  // inputs open disabled with the test off
    QCOMPARE(In<QSpinBox>(d, "edInterval")->value(), 250);
    QCOMPARE(In<QSpinBox>(d, "edPause")->value(), 7);
    QVERIFY(In<QRadioButton>(d, "rbGreen")->isChecked());
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("300"));
    // A second Load on the same dialog must replace everything from the first, including enabling
    // the inputs again.
    d.Load({true, -5, 0, 0, 88});
    QVERIFY(In<QGroupBox>(d, "gbOptions")->isChecked());
    QVERIFY(In<QSpinBox>(d, "edInterval")->isEnabled());
    QCOMPARE(In<QSpinBox>(d, "edInterval")->value(), -5);
    QVERIFY(In<QRadioButton>(d, "rbRed")->isChecked());
}

// The edits differ from the loaded settings, yet Cancel must give an empty optional, neither the
// edits nor the settings passed in.
void LoadTestDialogTest::cancelGivesNothing() {
    const auto given = RunDriven({true, Never, Never, 1, 20}, [](LoadTestDialog& d) {
        In<QGroupBox>(d, "gbOptions")->setChecked(false);
        In<QSpinBox>(d, "edInterval")->setValue(5);
        In<QLineEdit>(d, "edDisplay")->setText(QStringLiteral("1"));
        QTest::mouseClick(In<QPushButton>(d, "btnCancel"), Qt::LeftButton);
    });
    QVERIFY(!given);
}

void LoadTestDialogTest::okGivesWhatTheDialogHolds() {
    const auto given = RunDriven({true, Never, Never, 1, 20}, [](LoadTestDialog& d) {
        QVERIFY(In<QGroupBox>(d, "gbOptions")->isChecked());  // loaded from the current settings
        QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("20"));
        // Interval and pause get different numbers, both unlike the loaded ones, so swapped or
        // unchanged fields would show.
        In<QSpinBox>(d, "edInterval")->setValue(Never - 1);
        In<QSpinBox>(d, "edPause")->setValue(Never - 2);
        In<QRadioButton>(d, "rbRed")->setChecked(true);
        In<QLineEdit>(d, "edDisplay")->setText(QStringLiteral("5"));
        QTest::mouseClick(In<QPushButton>(d, "btnOk"), Qt::LeftButton);
    });
    // Must come before the checks below, which dereference the optional.
    QVERIFY(given);
    QCOMPARE(given->Enabled, true);
    QCOMPARE(given->IntervalMs, Never - 1);
    QCOMPARE(given->PauseMs, Never - 2);
    QCOMPARE(given->Color, uint8_t{0});
    QCOMPARE(given->StartValue, uint16_t{5});
}

void LoadTestDialogTest::enterAcceptsAndEscRejects() {
    const LoadTestSettings defaults{false, 1000, 3, 0, 88};
    const auto accepted = RunDriven(defaults, [](LoadTestDialog& d) {
        In<QGroupBox>(d, "gbOptions")
            ->setChecked(true);  // inputs of a test that is off open disabled
        auto* display = In<QLineEdit>(d, "edDisplay");
        display->setFocus();
        // The field holds 88 and takes three characters, so without clearing it there would be
        // room for only one more digit.
        display->setText(QString());
        QTest::keyClicks(display, QStringLiteral("42"));
        // Return in the edit reaches btnOk because that is the dialog's default button.
        QTest::keyClick(display, Qt::Key_Return);
    });
    QVERIFY(accepted);
    QCOMPARE(accepted->StartValue, uint16_t{42});
    const auto rejected = RunDriven(defaults, [](LoadTestDialog& d) {
        auto* display = In<QLineEdit>(d, "edDisplay");
        display->setFocus();
        display->setText(QStringLiteral("7"));
        QTest::keyClick(display, Qt::Key_Escape);
    });
    QVERIFY(!rejected);
}

// Text that is not a whole number gives 88. "$" marks hexadecimal, so "$FF" is 15 * 16 + 15 = 255,
// and "-5" becomes 65536 - 5 = 65531.
void LoadTestDialogTest::startValueRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    QTest::newRow("decimal") << "123" << 123;
    QTest::newRow("above 255 kept whole") << "300" << 300;
    QTest::newRow("fraction") << "1.5" << 88;
    QTest::newRow("empty") << "" << 88;
    QTest::newRow("dot only") << "." << 88;
    QTest::newRow("hex") << "$FF" << 255;
    QTest::newRow("negative wraps in 16 bits") << "-5" << 65531;  // only by pasting
}

void LoadTestDialogTest::startValueRule() {
    QFETCH(QString, text);
    QFETCH(int, stored);
    LoadTestDialog d;
    d.Load({false, 1000, 3, 0, 88});
    // setText bypasses the key filter, which lets "$FF" and "-5" in, but it still obeys the
    // three-character limit. New rows in the table must therefore be no longer than that.
    In<QLineEdit>(d, "edDisplay")->setText(text);
    QCOMPARE(int{d.Values().StartValue}, stored);
}

void LoadTestDialogTest::valuesGivenWhetherTickedOrNot_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

void LoadTestDialogTest::valuesGivenWhetherTickedOrNot() {
    QFETCH(bool, ticked);
    LoadTestDialog d;
    d.Load({false, 1000, 3, 0, 88});
    In<QGroupBox>(d, "gbOptions")->setChecked(ticked);
    // Setting values from code works on disabled inputs too, so the unticked row can fill them in
    // the same way.
    In<QSpinBox>(d, "edInterval")->setValue(Never);
    In<QSpinBox>(d, "edPause")->setValue(Never - 1);
    In<QRadioButton>(d, "rbGreen")->setChecked(true);
    In<QLineEdit>(d, "edDisplay")->setText(QStringLiteral("17"));
    // Values reads the widgets as they stand; no OK is needed.
    const LoadTestSettings v = d.Values();
    QCOMPARE(v.Enabled, ticked);
    QCOMPARE(v.IntervalMs, Never);
    QCOMPARE(v.PauseMs, Never - 1);
    QCOMPARE(v.Color, uint8_t{1});
    QCOMPARE(v.StartValue, uint16_t{17});
}

// "-1" pasted as the start number is stored as 65535; opening and accepting the dialog again,
// untouched, keeps 65535 (the field shows it whole).
void LoadTestDialogTest::storedNumberSurvivesARoundTrip() {
    LoadTestDialog d;
    d.Load({true, 1000, 3, 0, 88});
    auto* display = In<QLineEdit>(d, "edDisplay");
    display->setText(QStringLiteral("-1"));
    const LoadTestSettings stored = d.Values();
    QCOMPARE(stored.StartValue, uint16_t{65535});
    // "65535" has five characters, so loading it must get past the limit of three that otherwise
    // holds.
    const auto again = RunDriven(stored, [](LoadTestDialog& shown) {
        QCOMPARE(In<QLineEdit>(shown, "edDisplay")->text(), QStringLiteral("65535"));
        QTest::mouseClick(In<QPushButton>(shown, "btnOk"), Qt::LeftButton);
    });
    QVERIFY(again);
    QCOMPARE(again->StartValue, uint16_t{65535});
    QCOMPARE(again->IntervalMs, stored.IntervalMs);
    // Typing is held to three digits again.
    LoadTestDialog fresh;
    fresh.Load({true, 1000, 3, 0, 88});
    In<QLineEdit>(fresh, "edDisplay")->clear();
    // Typing stops at the limit: "4" and "5" are dropped, leaving "123".
    QTest::keyClicks(In<QLineEdit>(fresh, "edDisplay"), QStringLiteral("12345"));
    QCOMPARE(In<QLineEdit>(fresh, "edDisplay")->text(), QStringLiteral("123"));
}

void LoadTestDialogTest::displayKeyFilter() {
    LoadTestDialog d;
    In<QLineEdit>(d, "edDisplay")->setText(QString());
    // From "1a-" only "1" gets through, and from ".x 2" only ".2", which together make "1.2".
    QTest::keyClicks(In<QLineEdit>(d, "edDisplay"), QStringLiteral("1a-"));
    QTest::keyClicks(In<QLineEdit>(d, "edDisplay"), QStringLiteral(".x 2"));
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("1.2"));
    // Navigation, Delete and Backspace still edit.
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_Home);
    // With the cursor at the start, Delete removes the "1"; below, Backspace at the end removes
    // the "2" and leaves the dot.
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_Delete);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral(".2"));
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_End);
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_Backspace);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("."));
}

void LoadTestDialogTest::displayKeyFilterSwallowsClipboardShortcuts() {
    LoadTestDialog d;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("77"));
    In<QLineEdit>(d, "edDisplay")->setText(QStringLiteral("12"));
    // With all of "12" selected, a working Ctrl+C would change the clipboard and a working Ctrl+X
    // would also empty the field; the two checks below catch either.
    In<QLineEdit>(d, "edDisplay")->selectAll();
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("12"));
    QCOMPARE(clipboard->text(), QStringLiteral("77"));
    In<QLineEdit>(d, "edDisplay")->setText(QString());
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QString());
    In<QLineEdit>(d, "edDisplay")->setText(QStringLiteral("34"));
    // The cursor goes after "34" so that the typed 5 is appended when Ctrl+A has selected nothing.
    In<QLineEdit>(d, "edDisplay")->setCursorPosition(2);
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"),
                    Qt::Key_5);  // would replace "34" had Ctrl+A selected it
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("345"));
    // A working undo would take back the 5 just typed.
    QTest::keyClick(In<QLineEdit>(d, "edDisplay"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("345"));
    // The context menu's paste is left alone: the edit itself can still paste.
    In<QLineEdit>(d, "edDisplay")->setText(QString());
    // Called directly, so no key event passes through the filter. The clipboard still holds "77"
    // because the shortcuts above left it alone.
    In<QLineEdit>(d, "edDisplay")->paste();
    QCOMPARE(In<QLineEdit>(d, "edDisplay")->text(), QStringLiteral("77"));
}

void LoadTestDialogTest::spinEditsTakeNoClipboardShortcuts() {
    LoadTestDialog d;
    // Neither spin box starts at 5 (they hold 1000 and 3), so a paste that got through would
    // change the value.
    QGuiApplication::clipboard()->setText(QStringLiteral("5"));
    for (QSpinBox* spin : {In<QSpinBox>(d, "edInterval"), In<QSpinBox>(d, "edPause")}) {
        const int before = spin->value();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(spin->value(), before);
        // With this policy the spin box opens no menu of its own, so its paste and cut entries are
        // out of reach as well.
        QCOMPARE(spin->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

}  // namespace dln7w

// Supplies main with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file rather than a header.
QTEST_MAIN(dln7w::LoadTestDialogTest)
#include "LoadTestDialogTest.moc"
