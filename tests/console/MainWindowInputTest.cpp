// The whole-number fields: the key filter, pasted text, and the value read on leaving the field.

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>

#include <memory>

#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "forms/WholeNumberFieldFilter.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::IsolatedPortRoots;

// Drives the main window's number fields, and one in the load test dialog, by the routes text can
// take into them: keys, setText, paste and drop. Keys are checked first against the bare predicate
// and then through the real widgets, where the filter and the field's length limit act together.
// Pasted or set text is not cut down to digits and dots, so those tests go on to send a focus-out
// event and read the value the window made of it. Qt Test runs init() and cleanup() around each
// data row, so no text or value carries over.
class MainWindowInputTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void keyPredicate_data();
    void keyPredicate();
    void typingKeepsDigitsAndDots_data();
    void typingKeepsDigitsAndDots();
    void clipboardShortcutsAreSwallowed_data();
    void clipboardShortcutsAreSwallowed();
    void editingKeysStillWork();
    void displayValueOnLeavingTheField_data();
    void displayValueOnLeavingTheField();
    void contextMenuPasteReachesTheField();
    void tabLeavesTheLog();
    void droppedTextIsFilteredLikeTyping_data();
    void droppedTextIsFilteredLikeTyping();

  private:
    // Gives null when the main window has no such field; droppedTextIsFilteredLikeTyping() relies
    // on that to tell that the field belongs to the dialog.
    QLineEdit* Field(const QString& name) { return w_->findChild<QLineEdit*>(name); }
    // Sends the focus-out event straight to the field, so the tests that read the value need
    // neither an active window nor real focus. sendEvent() delivers before it returns and does not
    // take ownership, which is why the event can live on the stack.
    void LeaveDisplayField() {
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(C<QLineEdit>("edDispValue"), &leave);
    }

    template <class T>
    T* C(const char* name) {
        return dln7w::test::Control<T>(*w_, name);
    }

    // Declared before the window because the window is built on it: members are destroyed in
    // reverse order, so the session outlives the window.
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> w_;
};

// Shows the window without waiting for its start to finish. A test that is sensitive to start-up
// output has to settle it first, as tabLeavesTheLog() does.
void MainWindowInputTest::init() {
    session_ = std::make_unique<ConsoleSession>(IsolatedPortRoots());
    w_ = std::make_unique<MainWindow>(*session_);
    w_->show();
    // The command group is enabled only while connected; these tests need no port.
    C<QLineEdit>("edDispValue")->setEnabled(true);
    C<QLineEdit>("edNewAddr")->setEnabled(true);
}

void MainWindowInputTest::cleanup() {
    w_.reset();
    session_.reset();
}

void MainWindowInputTest::keyPredicate_data() {
    QTest::addColumn<int>("key");
    // Qt Test wants each streamed value to have exactly the column's type, so keys and flags
    // travel as int and keyPredicate() turns the flags back into Qt::KeyboardModifiers.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("digit") << int(Qt::Key_7) << none << "7" << true;
    QTest::newRow("keypad digit") << int(Qt::Key_3) << int(Qt::KeypadModifier) << "3" << true;
    QTest::newRow("dot") << int(Qt::Key_Period) << none << "." << true;
    QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << false;
    // The key code is of no help in this row; only the text shows that the key is not a digit.
    QTest::newRow("Cyrillic") << int(Qt::Key_unknown) << none << "ж" << false;
    QTest::newRow("plus") << int(Qt::Key_Plus) << none << "+" << false;
    QTest::newRow("minus") << int(Qt::Key_Minus) << none << "-" << false;
    QTest::newRow("comma") << int(Qt::Key_Comma) << none << "," << false;
    QTest::newRow("space") << int(Qt::Key_Space) << none << " " << false;
    QTest::newRow("dollar") << int(Qt::Key_Dollar) << none << "$" << false;
    // Editing keys may carry a control character as their text. They must pass all the same, or
    // the field could not be corrected or left by keyboard.
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "\b" << true;
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << "\x7f" << true;
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << "\t" << true;
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << true;
    QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << true;
    QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << true;
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << "\x1b" << true;
    QTest::newRow("left") << int(Qt::Key_Left) << none << "" << true;
    QTest::newRow("home") << int(Qt::Key_Home) << none << "" << true;
    QTest::newRow("shift end") << int(Qt::Key_End) << int(Qt::ShiftModifier) << "" << true;
    QTest::newRow("F2") << int(Qt::Key_F2) << none << "" << true;
    // Ctrl+letter, whether the platform reports the control character or the letter.
    QTest::newRow("copy") << int(Qt::Key_C) << ctrl << "\x03" << false;
    QTest::newRow("copy, letter text") << int(Qt::Key_C) << ctrl << "c" << false;
    QTest::newRow("cut") << int(Qt::Key_X) << ctrl << "\x18" << false;
    QTest::newRow("paste") << int(Qt::Key_V) << ctrl << "\x16" << false;
    QTest::newRow("select all") << int(Qt::Key_A) << ctrl << "\x01" << false;
    QTest::newRow("undo") << int(Qt::Key_Z) << ctrl << "\x1a" << false;
    // Arrow and function keys also come with empty text and are accepted, so empty text alone must
    // not let a key through: here the Ctrl modifier has to decide.
    QTest::newRow("redo") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                          << false;
}

// Asks the predicate about an event that is never delivered, so a failure here points at the rule
// itself and not at how the filter is installed on the fields.
void MainWindowInputTest::keyPredicate() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(dln7w::IntFieldAcceptsKey(event), accepted);
}

void MainWindowInputTest::typingKeepsDigitsAndDots_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Of the eleven typed characters only 1, 2, the dot and 3 pass, in that order.
    QTest::newRow("new address") << "edNewAddr"
                                 << "1a+- x2.,3$"
                                 << "12.3";
    // The filter lets 9, 8, the dot and 7 through, but the field holds three characters, so the 7
    // is lost to the length limit and "98." stays.
    QTest::newRow("display, at most 3") << "edDispValue"
                                        << "-9z8.7"
                                        << "98.";
}

void MainWindowInputTest::typingKeepsDigitsAndDots() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QLineEdit* edit = Field(field);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), kept);
}

void MainWindowInputTest::clipboardShortcutsAreSwallowed_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("display") << "edDispValue";
    QTest::newRow("new address") << "edNewAddr";
}

// Uses different texts in the clipboard and the field, so that a shortcut that works by mistake
// shows up in one of them.
void MainWindowInputTest::clipboardShortcutsAreSwallowed() {
    QFETCH(QString, field);
    QLineEdit* edit = Field(field);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("77"));
    edit->setText(QStringLiteral("12"));
    // With everything selected, a working copy would put 12 on the clipboard, a cut would also
    // empty the field, and a paste would replace 12 with 77.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("77"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    // Clears the selection and puts the cursor at the end, so that a selection seen after Ctrl+A
    // could come only from that key, and the 5 typed next is appended.
    edit->deselect();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!edit->hasSelectedText());
    QTest::keyClick(edit, Qt::Key_5);
    QCOMPARE(edit->text(), QStringLiteral("125"));
    // The typed 5 is a real undo step, so a working Ctrl+Z would take the text back to 12.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("125"));
}

// Follows one text through the keys: 1234, Backspace leaves 123, Home and Delete leave 23, Right
// puts the cursor between 2 and 3, and Shift+End selects the 3.
void MainWindowInputTest::editingKeysStillWork() {
    QLineEdit* edit = C<QLineEdit>("edNewAddr");
    edit->setText(QStringLiteral("1234"));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Home);
    QCOMPARE(edit->cursorPosition(), 0);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("23"));
    QTest::keyClick(edit, Qt::Key_Right);
    QCOMPARE(edit->cursorPosition(), 1);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(edit->selectedText(), QStringLiteral("3"));
}

void MainWindowInputTest::displayValueOnLeavingTheField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "250" << 250;
    // Text that is not a whole number gives 88, which differs from the 188 the field starts with,
    // so falling back can be told from keeping the old value.
    QTest::newRow("dot: not whole") << "1.5" << 88;
    QTest::newRow("empty") << "" << 88;
    QTest::newRow("letters") << "abc" << 88;
    // A dollar sign marks hexadecimal: FF is 15 * 16 + 15 = 255. Typing could not produce this
    // text, since the filter refuses both the sign and the letters.
    QTest::newRow("hex") << "$FF" << 255;
    // The value is an unsigned 16-bit number, so -1 becomes 65536 - 1 = 65535.
    QTest::newRow("negative wraps") << "-1" << 65535;
}

// Text that reaches the field by pasting is read by the whole-number rule.
void MainWindowInputTest::displayValueOnLeavingTheField() {
    QFETCH(QString, text);
    QFETCH(int, value);
    C<QLineEdit>("edDispValue")->setText(text);
    // Makes sure that the text went in unchanged; the value checked below would otherwise belong
    // to some other text.
    QCOMPARE(C<QLineEdit>("edDispValue")->text(), text);
    LeaveDisplayField();
    QCOMPARE(int(w_->DisplayValue()), value);
}

void MainWindowInputTest::contextMenuPasteReachesTheField() {
    QGuiApplication::clipboard()->setText(QStringLiteral("1.5"));
    // The field takes three characters and already holds 188, so without the selection there would
    // be no room for the pasted text.
    C<QLineEdit>("edDispValue")->selectAll();
    C<QLineEdit>("edDispValue")->paste();  // what the context menu's "Paste" does
    QCOMPARE(C<QLineEdit>("edDispValue")->text(), QStringLiteral("1.5"));
    LeaveDisplayField();
    QCOMPARE(int(w_->DisplayValue()), 88);
}

// The log takes typed notes, but Tab moves on through the tab order as everywhere else.
void MainWindowInputTest::tabLeavesTheLog() {
    auto* log = C<dln7w::LogView>("mLog");
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    // The start-up's lines (none, or the no-ports line where the tree has no port) first, so
    // that none arrives between the keys.
    session_->FlushLog();
    QCoreApplication::processEvents();
    const QString before = log->toPlainText();
    log->setFocus();
    QTRY_VERIFY(log->hasFocus());
    // Typing starts at the end of the log, because the final comparison expects the note right
    // after the earlier text.
    log->moveCursor(QTextCursor::End);
    QTest::keyClicks(log, QStringLiteral("note"));
    QTest::keyClick(log, Qt::Key_Tab);
    // Both checks are needed: Tab must move the focus away and must also leave no tab character
    // behind in the log.
    QVERIFY(!log->hasFocus());
    QCOMPARE(log->toPlainText(), before + QStringLiteral("note"));
}

void MainWindowInputTest::droppedTextIsFilteredLikeTyping_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("kept");
    QTest::newRow("letters") << "edDispValue"
                             << "abc"
                             << "";
    QTest::newRow("sign") << "edNewAddr"
                          << "-5"
                          << "5";
    // The x and the F go, and the digits on either side of the x close up to 01; the text is
    // filtered character by character, not read as a hexadecimal number.
    QTest::newRow("hex prefix") << "edNewAddr"
                                << "0x1F"
                                << "01";
    QTest::newRow("digits pass") << "edNewAddr"
                                 << "42"
                                 << "42";
    QTest::newRow("dialog's start number") << "edDisplay"
                                           << "-1 2"
                                           << "12";
}

// Dragging text onto a whole-number field keeps what typing would keep.
void MainWindowInputTest::droppedTextIsFilteredLikeTyping() {
    QFETCH(QString, field);
    QFETCH(QString, dropped);
    QFETCH(QString, kept);
    // Declared outside the branch so that the dialog, and with it the field, lives until the last
    // check. It is destroyed before cleanup() deletes its parent window, so it is not deleted
    // twice.
    std::unique_ptr<dln7w::LoadTestDialog> dialog;
    QLineEdit* edit = Field(field);
    if (edit == nullptr) {
        dialog = std::make_unique<dln7w::LoadTestDialog>(w_.get());
        dialog->show();
        edit = dialog->findChild<QLineEdit*>(field);
    }
    QVERIFY(edit != nullptr);
    edit->setEnabled(true);
    // Starts from an empty field, so the result is only what the drop added and existing text
    // cannot use up the length limit.
    edit->clear();
    // Both events only point to this data, so it has to outlive the two sendEvent() calls.
    QMimeData data;
    data.setText(dropped);
    const QPointF at(2, edit->height() / 2.0);
    // A drag enters a widget before it drops, and the test keeps that order. The point lies inside
    // the field, two pixels from its left edge and at half its height.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &drop);
    QCOMPARE(edit->text(), kept);
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated code has to be included
// here, after the class.
QTEST_MAIN(MainWindowInputTest)
#include "MainWindowInputTest.moc"
