// Pasted junk in every text field of the main window and of the load-test dialog: the fields
// fall back to fixed values (88 for the display numbers, 0 for the new address when the text
// is not a whole number; the spin edits keep a valid value), and nothing breaks.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <climits>
#include <memory>
#include <optional>

#include "comm/SerialLink.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;
using dln7w::test::IsolatedPortRoots;
using dln7w::test::LastMessage;
using dln7w::test::LogMessages;

namespace {

// One piece of junk and what each field makes of it. edDispValue and edDisplay keep at most
// three characters and read them by the whole-number rule (blanks first, a sign, decimal
// digits or hex after "$", "x", "0x"; 32 bits), 88 when they are not a whole number, in 16
// bits. edNewAddr has no length limit and sends 0 for what is not a whole number. The spin
// edits take what reads as an int in their range and otherwise keep their value.
struct Junk {
    const char* name;
    QString text;
    uint16_t display;         // edDispValue's DisplayValue, edDisplay's StartValue
    int32_t newAddress;       // the value btnNewAddr sends (before its 16-bit cast)
    std::optional<int> spin;  // edInterval and edPause; nullopt: the previous value stays
};

const QString LongDigits(100'000, QLatin1Char('9'));
const QString LongLetters(100'000, QLatin1Char('x'));

const Junk JunkCases[] = {
    {"letters", QStringLiteral("abc"), 88, 0, std::nullopt},
    {"Cyrillic", QStringLiteral("ДЛН"), 88, 0, std::nullopt},
    // -5 kept in 16 bits: 65536 - 5.
    {"minus", QStringLiteral("-5"), 65531, -5, -5},
    {"plus", QStringLiteral("+7"), 7, 7, 7},
    {"signs only", QStringLiteral("+-"), 88, 0, std::nullopt},
    // Three characters "123" stay in the short fields; 20 digits fit no 32-bit number.
    {"20 digits", QStringLiteral("12345678901234567890"), 123, 0, std::nullopt},
    {"dollar alone", QStringLiteral("$"), 88, 0, std::nullopt},
    {"dollar hex", QStringLiteral("$FF"), 255, 255, std::nullopt},
    {"0x alone", QStringLiteral("0x"), 88, 0, std::nullopt},
    // "0x1" in the short fields.
    {"0x hex", QStringLiteral("0x1F"), 1, 31, std::nullopt},
    {"blanks", QStringLiteral("   "), 88, 0, std::nullopt},
    {"leading blank", QStringLiteral(" 42"), 42, 42, 42},
    {"trailing blank", QStringLiteral("42 "), 88, 0, 42},
    {"tab", QStringLiteral("\t5"), 88, 0, 5},
    {"decimal point", QStringLiteral("1.5"), 88, 0, std::nullopt},
    {"empty", QString(), 88, 0, std::nullopt},
    // "214" in the short fields; one past the 32-bit maximum elsewhere.
    {"int32 max + 1", QStringLiteral("2147483648"), 214, 0, std::nullopt},
    // "-21" in the short fields: 65536 - 21 = 65515.
    {"int32 min", QStringLiteral("-2147483648"), 65515, INT32_MIN, INT_MIN},
    {"100,000 digits", LongDigits, 999, 0, std::nullopt},
    // "xxx": a hex prefix followed by no hex digit.
    {"100,000 letters", LongLetters, 88, 0, std::nullopt},
};

enum class Entry { SetText, Paste };

void FillRows() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(JunkCases)); ++i)
        QTest::newRow(JunkCases[i].name) << i;
}

// The standard context menu's action by its English text without accelerator and shortcut
// ("&Paste\tCtrl+V" is "Paste"); QLineEdit's menu gives its actions no object names.
QAction* MenuAction(const QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == name)
            return action;
    }
    return nullptr;
}

// Puts `text` into the field the way the operator's context menu "Paste" does: the whole
// old text selected and replaced. An empty clipboard offers no Paste; Delete clears instead.
void PasteThroughContextMenu(QWidget* field, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(field);
    if (text.isEmpty() && (line == nullptr || line->text().isEmpty()))
        return;  // nothing to paste, nothing to delete
    QGuiApplication::clipboard()->setText(text);
    std::unique_ptr<QMenu> menu;
    if (line != nullptr) {
        line->selectAll();
        menu.reset(line->createStandardContextMenu());
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        menu.reset(memo->createStandardContextMenu());
    }
    QVERIFY(menu != nullptr);
    QAction* action =
        MenuAction(*menu, text.isEmpty() ? QStringLiteral("Delete") : QStringLiteral("Paste"));
    QVERIFY(action != nullptr);
    QVERIFY(action->isEnabled());
    action->trigger();
}

void Enter(QLineEdit* field, const QString& text, Entry how) {
    if (how == Entry::SetText) {
        field->setText(text);
    } else {
        PasteThroughContextMenu(field, text);
    }
}

}  // namespace

class JunkInputTest : public QObject {
    Q_OBJECT

  private slots:
    void mainWindowFieldsTakeJunk_data() { FillRows(); }
    void mainWindowFieldsTakeJunk();
    void dialogFieldsTakeJunk_data() { FillRows(); }
    void dialogFieldsTakeJunk();
};

void JunkInputTest::mainWindowFieldsTakeJunk() {
    QFETCH(int, row);
    const Junk& junk = JunkCases[row];
    dln7w::test::TempVirtualFolder folder;
    dln7w::test::PtyPair pty;
    folder.Register(pty);
    ConsoleSession session(IsolatedPortRoots());
    MainWindow w(session);
    QVERIFY(dln7w::test::ShowStarted(w));
    session.SetPortNumber(241);
    QTest::mouseClick(dln7w::test::Control<QCheckBox>(w, "cbBroadCast"),
                      Qt::LeftButton);  // all to 255
    QTest::mouseClick(dln7w::test::Control<QPushButton>(w, "btnConnect"), Qt::LeftButton);
    QVERIFY(session.Connected());

    const auto expectedFrame = QString::fromLatin1(dln7w::FrameToHex(dln7w::BuildFrame(
        dln7w::BroadcastAddress, dln7w::CmdSetAddress, static_cast<uint16_t>(junk.newAddress))));
    const QString sentLine = dln7w::test::SentPrefix + expectedFrame;
    qsizetype sent = 0;
    for (const Entry how : {Entry::SetText, Entry::Paste}) {
        const char* const method = how == Entry::SetText ? "setText" : "paste";
        QLineEdit* display = dln7w::test::Control<QLineEdit>(w, "edDispValue");
        const auto leave = [display] {
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(display, &left);
        };
        // First a number the junk does not give, so that taking the junk's is seen.
        const uint16_t other = junk.display == 1 ? 2 : 1;
        display->setText(QString::number(other));
        leave();
        QCOMPARE(w.DisplayValue(), other);
        Enter(display, junk.text, how);
        leave();
        QVERIFY2(
            w.DisplayValue() == junk.display,
            qPrintable(QStringLiteral("%1: DisplayValue %2").arg(method).arg(w.DisplayValue())));

        Enter(dln7w::test::Control<QLineEdit>(w, "edNewAddr"), junk.text, how);
        QTest::mouseClick(dln7w::test::Control<QPushButton>(w, "btnNewAddr"), Qt::LeftButton);
        const QString wire = dln7w::test::HexOf(pty.Read(5, std::chrono::seconds(5)));
        QVERIFY2(wire == expectedFrame, qPrintable(QStringLiteral("%1: %2").arg(method, wire)));
        // The writer logs the frame once it is out, which may be after the panel read it;
        // both passes send the same frame, so count them.
        ++sent;
        QTRY_COMPARE(LogMessages(w, session).count(sentLine), sent);
    }

    // The operator may type and paste anything into the log; the next line still goes in.
    // (Typed first: every key typed into a block of 100,000 letters without a blank lays the
    // whole block out again, about half a second each.)
    QTest::keyClicks(dln7w::test::Control<dln7w::LogView>(w, "mLog"),
                     QStringLiteral("$0x-+ 1.5 junk"));
    PasteThroughContextMenu(dln7w::test::Control<dln7w::LogView>(w, "mLog"), junk.text);
    session.AddLog(u"после мусора");
    QTRY_COMPARE(LastMessage(w, session), QStringLiteral("после мусора"));
    QVERIFY(dln7w::test::Control<dln7w::LogView>(w, "mLog")->toPlainText().contains(junk.text));
}

void JunkInputTest::dialogFieldsTakeJunk() {
    QFETCH(int, row);
    const Junk& junk = JunkCases[row];
    for (const Entry how : {Entry::SetText, Entry::Paste}) {
        dln7w::LoadTestDialog dialog;
        dialog.show();
        dialog.findChild<QGroupBox*>(QStringLiteral("gbOptions"))->setChecked(true);
        Enter(dialog.findChild<QLineEdit*>(QStringLiteral("edDisplay")), junk.text, how);
        // The spin edits offer no context menu and swallow the paste shortcut; junk can still
        // reach their text by a paste into the editor itself.
        for (QSpinBox* spin : {dialog.findChild<QSpinBox*>(QStringLiteral("edInterval")),
                               dialog.findChild<QSpinBox*>(QStringLiteral("edPause"))}) {
            auto* editor = spin->findChild<QLineEdit*>();
            QVERIFY(editor != nullptr);
            if (how == Entry::SetText) {
                editor->setText(junk.text);
            } else {
                QGuiApplication::clipboard()->setText(junk.text);
                editor->selectAll();
                editor->paste();
            }
        }
        const dln7w::LoadTestSettings values = dialog.Values();
        const char* const method = how == Entry::SetText ? "setText" : "paste";
        QVERIFY2(
            values.StartValue == junk.display,
            qPrintable(QStringLiteral("%1: StartValue %2").arg(method).arg(values.StartValue)));
        QVERIFY2(
            values.IntervalMs == junk.spin.value_or(1000),
            qPrintable(QStringLiteral("%1: IntervalMs %2").arg(method).arg(values.IntervalMs)));
        QVERIFY2(values.PauseMs == junk.spin.value_or(3),
                 qPrintable(QStringLiteral("%1: PauseMs %2").arg(method).arg(values.PauseMs)));
        QVERIFY(values.Enabled);
    }
}

QTEST_MAIN(JunkInputTest)
#include "JunkInputTest.moc"
