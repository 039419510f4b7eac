// The commissioning dialogs walked by keyboard alone on the offscreen platform: keys go to the
// widget that has the focus, as the operator's would.

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

#include "RecordingLine.h"
#include "commissioning/dialogs/AddressAssistantDialog.h"
#include "commissioning/dialogs/DisplayPicture.h"
#include "commissioning/dialogs/PanelCheckDialog.h"
#include "commissioning/dialogs/ReportsDialog.h"

namespace dln7w {

using test::RecordingLine;

namespace {

template <class T>
T* In(QWidget& dialog, const char* name) {
    auto* w = dialog.findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr)
        qFatal("no %s", name);
    return w;
}

// To the widget with the focus (of `window`, by default the active one).
void Press(Qt::Key key, QWidget* window = nullptr) {
    QWidget* target = window != nullptr ? window->focusWidget() : QApplication::focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key);
}

// Typed character by character, Cyrillic too.
void Type(const QString& text, QWidget* window = nullptr) {
    QWidget* target = window != nullptr ? window->focusWidget() : QApplication::focusWidget();
    QVERIFY(target != nullptr);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The next modal input dialog gets `text` typed and Enter, or Esc when `text` is empty.
void AnswerNextInput(const QString& text) {
    QTimer::singleShot(10, [text] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (input == nullptr || input->focusWidget() == nullptr) {
            AnswerNextInput(text);  // not up yet
            return;
        }
        if (text.isEmpty()) {
            Press(Qt::Key_Escape, input);
            return;
        }
        Type(text, input);
        Press(Qt::Key_Return, input);
    });
}

std::string Frame(uint8_t address, uint8_t command, uint16_t value) {
    return FrameToHex(BuildFrame(address, command, value));
}

}  // namespace

class CommissioningDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void addressAssistantByKeyboard();
    void panelCheckByKeyboard();
    void reportsDialogOpensTheChosenReport();

  private:
    template <class D>
    void Show(D& dialog) {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

    std::optional<QTemporaryDir> dir_;
    std::optional<ReportArchive> archive_;
    RecordingLine line_;
    QStringList logged_;
};

void CommissioningDialogsTest::init() {
    dir_.emplace();
    archive_.emplace(dir_->filePath(QStringLiteral("reports")).toStdString());
    line_ = RecordingLine{};
    logged_.clear();
}

void CommissioningDialogsTest::addressAssistantByKeyboard() {
    AddressAssistant assistant(line_, *archive_);
    connect(&assistant, &AddressAssistant::Log, this, [this](const QString& m) { logged_ << m; });
    AddressAssistantDialog d(assistant);
    Show(d);
    auto* edit = In<QLineEdit>(d, "edNewAddress");
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QStringLiteral("1"));  // proposed, typed over

    Type(QStringLiteral("12"));
    QCOMPARE(In<QLabel>(d, "lblListForm")->text(), QStringLiteral("= 0C (12)"));
    Press(Qt::Key_Return);  // the address of the panel is unknown: one panel attached?
    QVERIFY(line_.sent.empty());
    QVERIFY(In<QLabel>(d, "lblQuestion")->text().contains(QStringLiteral("ровно одно табло")));
    Press(Qt::Key_Return);  // yes
    QVERIFY(In<QLabel>(d, "lblQuestion")->text().contains(QStringLiteral("адрес 12")));
    QCOMPARE(In<DisplayPicture>(d, "pbPicture")->Shown().Lit, NumberSegments(12));
    Press(Qt::Key_Return);  // it shows 12
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->text(), QStringLiteral("13"));

    Type(QStringLiteral("255"));
    Press(Qt::Key_Return);
    QVERIFY(In<QLabel>(d, "lblRefusal")->text().contains(QStringLiteral("255")));
    QCOMPARE(line_.sent.size(), std::size_t{2});
    Type(QStringLiteral("13"));
    Press(Qt::Key_Return);  // the same bus: no second question
    Press(Qt::Key_Escape);  // not shown
    QVERIFY(In<QLabel>(d, "lblQuestion")->text().contains(QStringLiteral("ещё раз")));
    Press(Qt::Key_Escape);  // given up
    Press(Qt::Key_Escape);  // done: the report is saved and the dialog closes
    QVERIFY(!d.isVisible());

    QCOMPARE(line_.sent,
             (std::vector<std::string>{
                 Frame(BroadcastAddress, CmdSetAddress, 12), Frame(12, CmdShowAddress, 0),
                 Frame(BroadcastAddress, CmdSetAddress, 13), Frame(13, CmdShowAddress, 0)}));
    const Report& report = assistant.LastReport();
    QCOMPARE(report.Rows.size(), std::size_t{2});
    QCOMPARE(report.Rows[0].Outcome, RowOutcome::Passed);
    QCOMPARE(report.Rows[1].Outcome, RowOutcome::Failed);
    QVERIFY(assistant.LastSave().Saved);
    QCOMPARE(logged_.last(), QStringLiteral("Назначение адресов: назначено 1 из 2 табло, отчёт: ") +
                                 assistant.LastSave().HtmlPath);
}

void CommissioningDialogsTest::panelCheckByKeyboard() {
    line_.target = 5;
    PanelCheck check(line_, *archive_);
    PanelCheckDialog d(
        check, [](const QString&) { return true; }, [this](const QString& m) { logged_ << m; });
    Show(d);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("spAddress"));
    Press(Qt::Key_Return);  // begin with the console's target
    QCOMPARE(check.Address(), uint8_t{5});
    QVERIFY(In<QLabel>(d, "lblStep")->text().startsWith(QStringLiteral("Шаг 1 из ")));
    QCOMPARE(In<DisplayPicture>(d, "pbPicture")->Shown().Lit, AllSegments);
    Press(Qt::Key_Return);  // as shown
    AnswerNextInput(QStringLiteral("тускло"));
    Press(Qt::Key_N);  // a defect, with a note
    Show(d);           // no window manager here gives the focus back after a modal dialog
    AnswerNextInput(QString());
    Press(Qt::Key_Backspace);  // a defect after all not: no verdict
    Show(d);
    QCOMPARE(check.StepIndex(), 2);
    const std::size_t sent = line_.sent.size();
    Press(Qt::Key_R);
    QCOMPARE(line_.sent.size(), sent + check.CurrentStep().Commands.size());
    Press(Qt::Key_Escape);  // stop
    QVERIFY(In<QLabel>(d, "lblOutcome")->text().contains(QStringLiteral("прервана")));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnClose"));

    const Report& report = check.LastReport();
    QCOMPARE(report.Rows.size(), std::size_t{3});
    QCOMPARE(report.Rows[0].Outcome, RowOutcome::Passed);
    QCOMPARE(report.Rows[1].Outcome, RowOutcome::Failed);
    QCOMPARE(report.Rows[1].Note, QStringLiteral("тускло"));
    QCOMPARE(report.Rows[2].Outcome, RowOutcome::Unjudged);
    QVERIFY(!report.Complete);
    QCOMPARE(logged_, QStringList());  // the outcome line is the check's Log signal's
    Press(Qt::Key_Return);             // close
    QVERIFY(!d.isVisible());
}

void CommissioningDialogsTest::reportsDialogOpensTheChosenReport() {
    Report older;
    older.Started = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    older.PanelAddress = 3;
    Report newer = older;
    newer.Started = older.Started.addSecs(3600);
    newer.Kind = ReportKind::Addressing;
    const QString older_path = archive_->Save(older).HtmlPath;
    const QString newer_path = archive_->Save(newer).HtmlPath;
    QStringList opened;
    ReportsDialog d(
        *archive_,
        [&opened](const QString& path) {
            opened << path;
            return opened.size() == 1;  // no viewer the second time
        },
        [this](const QString& m) { logged_ << m; });
    Show(d);
    Press(Qt::Key_Return);  // the newest is chosen
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    QCOMPARE(opened, QStringList({newer_path, older_path}));
    QCOMPARE(logged_, QStringList({QStringLiteral("Не удалось открыть отчёт: ") + older_path}));
    QCOMPARE(In<QLabel>(d, "lblStatus")->text(), logged_.last());
    Press(Qt::Key_Escape);
    QVERIFY(!d.isVisible());
}

}  // namespace dln7w

QTEST_MAIN(dln7w::CommissioningDialogsTest)
#include "CommissioningDialogsTest.moc"
