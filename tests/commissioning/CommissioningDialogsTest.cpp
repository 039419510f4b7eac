// The commissioning dialogs walked by keyboard alone on the offscreen platform: keys go to the
// widget that has the focus, as the operator's would.

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

#include "RecordingLine.h"
#include "commissioning/dialogs/AddressAssistantDialog.h"
#include "commissioning/dialogs/BusSheetFields.h"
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

// A key as a keyboard with only a Russian layout sends it: the Cyrillic letter as its key.
void PressRussian(char16_t letter, QWidget* window = nullptr) {
    QWidget* target = window != nullptr ? window->focusWidget() : QApplication::focusWidget();
    QVERIFY(target != nullptr);
    const QChar capital = QChar(letter).toUpper();
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(capital.unicode()),
                        QString(QChar(letter)), Qt::NoModifier);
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
    void planWalkedWithAScanner();
    void panelCheckByKeyboard();
    void russianLayoutKeys();
    void reportsDialogListsAndOpens();
    void desktopOpenerTellsAFailure_data();
    void desktopOpenerTellsAFailure();

  private:
    template <class D>
    void Show(D& dialog) {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    // An opener that fails every time, at once.
    FileOpener FailingOpener(QStringList& opened) {
        return [&opened](const QString& path, const std::function<void()>& failed) {
            opened << path;
            failed();
        };
    }

    std::optional<QTemporaryDir> dir_;
    std::optional<ReportArchive> archive_;
    std::optional<BusWork> work_;
    RecordingLine line_;
    QStringList logged_;
};

void CommissioningDialogsTest::init() {
    work_.reset();
    dir_.emplace();
    archive_.emplace(dir_->filePath(QStringLiteral("reports")).toStdString());
    work_.emplace(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    line_ = RecordingLine{};
    logged_.clear();
}

void CommissioningDialogsTest::addressAssistantByKeyboard() {
    AddressAssistant assistant(line_, *work_);
    connect(&assistant, &AddressAssistant::Log, this, [this](const QString& m) { logged_ << m; });
    AddressAssistantDialog d(assistant, *work_);
    Show(d);
    auto* edit = In<QLineEdit>(d, "edNewAddress");
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QStringLiteral("1"));  // proposed, typed over
    QCOMPARE(In<QComboBox>(d, "cbFactory")->currentText(), QStringLiteral("00 (00)"));

    Type(QStringLiteral("12"));
    QCOMPARE(In<QLabel>(d, "lblListForm")->text(), QStringLiteral("= 0C (12)"));
    Press(Qt::Key_Return);  // every panel at 00 would take it: only one attached?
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
    Press(Qt::Key_Return);  // asked again for the second panel: it costs one key
    QVERIFY(In<QLabel>(d, "lblQuestion")->text().contains(QStringLiteral("ровно одно табло")));
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);  // not shown: what helps?
    QVERIFY(In<QPushButton>(d, "btnShowAgain")->isVisible());
    QVERIFY(In<QPushButton>(d, "btnShowAll")->isVisible());
    QVERIFY(In<QPushButton>(d, "btnSendAgain")->isVisible());
    Press(Qt::Key_Return);  // show it again
    QCOMPARE(line_.sent.back(), Frame(13, CmdShowAddress, 0));
    Press(Qt::Key_Escape);  // still not
    Press(Qt::Key_Escape);  // left "не подтверждён"
    QCOMPARE(QApplication::focusWidget(), edit);
    Type(QStringLiteral("12"));
    Press(Qt::Key_Return);  // 12 is the first panel's
    QVERIFY(In<QLabel>(d, "lblRefusal")
                ->text()
                .startsWith(QStringLiteral("Адрес 0C (12) уже у табло 1")));
    QVERIFY(In<QPushButton>(d, "btnOverride")->isVisible());
    Press(Qt::Key_Escape);  // done: the sheet is saved and the dialog closes
    QVERIFY(!d.isVisible());

    QCOMPARE(line_.sent,
             (std::vector<std::string>{Frame(0, CmdSetAddress, 12), Frame(12, CmdShowAddress, 0),
                                       Frame(0, CmdSetAddress, 13), Frame(13, CmdShowAddress, 0),
                                       Frame(13, CmdShowAddress, 0)}));
    const BusSheet& sheet = work_->Sheet();
    QCOMPARE(sheet.Panels.size(), std::size_t{2});
    QCOMPARE(sheet.Panels[0].Addressed, Addressing::Confirmed);
    QCOMPARE(sheet.Panels[1].Addressed, Addressing::Unconfirmed);
    QVERIFY(work_->LastSave().Saved);
    QCOMPARE(logged_.last(),
             QStringLiteral("Назначение адресов: назначено 1 из 2 табло, лист шины: ") +
                 work_->LastSave().HtmlPath);
}

void CommissioningDialogsTest::planWalkedWithAScanner() {
    const QString plan = dir_->filePath(QStringLiteral("план.csv"));
    QFile file(plan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "Позиция;Серийный номер;Адрес\r\nПлатформа 1;S-1;1\r\n\"Платформа 2, север\";S-2;2\r\n");
    file.close();
    AddressAssistant assistant(line_, *work_);
    AddressAssistantDialog d(assistant, *work_);
    Show(d);
    d.SheetFields().ImportPlanFile(plan);
    QVERIFY(In<QLabel>(d, "lblPlan")->text().contains(QStringLiteral("позиций 2")));
    // A plan's words are shown, never taken for markup.
    for (const char* label : {"lblPlan", "lblPrompt", "lblQuestion", "lblRefusal", "lblOutcome"})
        QCOMPARE(In<QLabel>(d, label)->textFormat(), Qt::PlainText);
    QVERIFY(In<QLabel>(d, "lblPrompt")
                ->text()
                .startsWith(QStringLiteral("Подключите табло «Платформа 1» одно на шину")));
    auto* serial = In<QLineEdit>(d, "edSerial");
    QCOMPARE(QApplication::focusWidget(), serial);
    QVERIFY(In<QLineEdit>(d, "edNewAddress")->isReadOnly());
    QCOMPARE(In<QLineEdit>(d, "edNewAddress")->text(), QStringLiteral("1"));
    // A scanner types the number and presses Enter.
    Type(QStringLiteral("S-1"));
    Press(Qt::Key_Return);
    Press(Qt::Key_Return);  // one panel at 00
    Press(Qt::Key_Return);  // it shows 1
    QVERIFY(In<QLabel>(d, "lblPrompt")
                ->text()
                .startsWith(QStringLiteral("Подключите табло «Платформа 2, север» одно на шину")));
    QCOMPARE(QApplication::focusWidget(), serial);
    QCOMPARE(In<QLineEdit>(d, "edNewAddress")->text(), QStringLiteral("2"));
    Type(QStringLiteral("S-9"));  // the wrong panel on the bus
    Press(Qt::Key_Return);
    QVERIFY(In<QLabel>(d, "lblRefusal")
                ->text()
                .startsWith(QStringLiteral("Серийный номер S-9 не тот")));
    QCOMPARE(line_.sent.size(), std::size_t{2});
    QCOMPARE(In<QListWidget>(d, "lstPanels")->count(), 2);
    QVERIFY(In<QListWidget>(d, "lstPanels")->item(0)->text().contains(QStringLiteral("назначен")));
    d.reject();
}

void CommissioningDialogsTest::panelCheckByKeyboard() {
    line_.target = 5;
    PanelCheck check(line_, *archive_, *work_);
    PanelCheckDialog d(
        check, *work_, [](const QString&, const std::function<void()>&) {},
        [this](const QString& m) { logged_ << m; });
    Show(d);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("spAddress"));
    Press(Qt::Key_Return);  // begin with the console's target
    QCOMPARE(check.Address(), uint8_t{5});
    QVERIFY(In<QLabel>(d, "lblStep")->text().startsWith(QStringLiteral("Шаг 1 из ")));
    QCOMPARE(In<QLabel>(d, "lblQuestion")->text(), StepQuestion(check.CurrentStep()));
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

void CommissioningDialogsTest::russianLayoutKeys() {
    PanelCheck check(line_, *archive_, *work_);
    PanelCheckDialog d(
        check, *work_, [](const QString&, const std::function<void()>&) {}, [](const QString&) {});
    Show(d);
    auto* firmware = In<QLineEdit>(d, "edFirmware");
    firmware->setFocus();
    Type(QStringLiteral("1.0"));
    Press(Qt::Key_Tab);  // taken for the whole run
    QCOMPARE(work_->ExpectedFirmware(), QStringLiteral("1.0"));
    In<QWidget>(d, "spAddress")->setFocus();
    Press(Qt::Key_Return);
    // Where N is, a Russian layout has Т; where R is, К.
    const std::size_t sent = line_.sent.size();
    PressRussian(u'к');
    QCOMPARE(line_.sent.size(), sent + check.CurrentStep().Commands.size());
    AnswerNextInput(QStringLiteral("нет зелёного"));
    PressRussian(u'т');
    Show(d);
    QCOMPARE(check.StepIndex(), 1);
    QCOMPARE(check.LastReport().Rows.at(0).Outcome, RowOutcome::Failed);
    while (!check.CurrentStep().ShowsFirmware) Press(Qt::Key_Return);
    // The version expected is drawn; "as shown" needs no typing.
    QCOMPARE(In<QLabel>(d, "lblQuestion")->text(),
             QStringLiteral("Табло показывает: версия прошивки 1.0?"));
    QCOMPARE(In<DisplayPicture>(d, "pbPicture")->Shown().Lit,
             FirmwareSegments(QStringLiteral("1.0")));
    Press(Qt::Key_Return);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Ended);
    QCOMPARE(check.LastReport().Firmware, QStringLiteral("1.0"));
    QCOMPARE(check.LastReport().Rows[0].Note, QStringLiteral("нет зелёного"));
}

void CommissioningDialogsTest::reportsDialogListsAndOpens() {
    Report older;
    older.Started = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    older.PanelAddress = 3;
    older.Port = QStringLiteral("COM241");
    older.Verdict = QStringLiteral("годен");
    const QString olderPath = archive_->Save(older).HtmlPath;
    // A sheet of this run, with one panel on it.
    work_->Begin(QStringLiteral("COM241"));
    SheetPanel panel;
    panel.Address = 4;
    work_->AddPanel(panel);
    const QString sheetPath = work_->LastSave().HtmlPath;
    QStringList opened;
    // A later run takes the sheet up again.
    BusWork later(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    ReportsDialog d(*archive_, later, FailingOpener(opened),
                    [this](const QString& m) { logged_ << m; });
    Show(d);
    auto* list = In<QTreeWidget>(d, "twReports");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("COM241"));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("годен"));
    QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("1"));
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("не годен"));
    QVERIFY(In<QPushButton>(d, "btnContinue")->isEnabled());  // the newest is the sheet
    Press(Qt::Key_Down);
    QVERIFY(!In<QPushButton>(d, "btnContinue")->isEnabled());
    // No viewer that will run: told in the log and in the dialog.
    Press(Qt::Key_Return);
    QCOMPARE(opened, QStringList{olderPath});
    QCOMPARE(logged_, QStringList({QStringLiteral("Не удалось открыть отчёт: ") + olderPath}));
    QCOMPARE(In<QLabel>(d, "lblStatus")->text(), logged_.last());
    Press(Qt::Key_Up);
    In<QPushButton>(d, "btnContinue")->click();
    QCOMPARE(later.Sheet().Panels.size(), std::size_t{1});
    later.Begin(QStringLiteral("COM241"));
    later.AddPanel(panel);
    QCOMPARE(later.LastSave().HtmlPath, sheetPath);  // the same pair, replaced
    Press(Qt::Key_Escape);
    QVERIFY(!d.isVisible());
}

void CommissioningDialogsTest::desktopOpenerTellsAFailure_data() {
    QTest::addColumn<int>("status");  // of the desktop's opener
    QTest::addColumn<bool>("failed");
    QTest::newRow("opened") << 0 << false;
    // What xdg-open says when no program will take the file, or the one it ran gave up.
    QTest::newRow("no program") << 3 << true;
    QTest::newRow("viewer failed") << 4 << true;
    QTest::newRow("no opener at all") << -1 << true;
}

void CommissioningDialogsTest::desktopOpenerTellsAFailure() {
    QFETCH(int, status);
    QFETCH(bool, failed);
    const QString bin = dir_->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (status >= 0) {
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Nothing but the test's xdg-open (or none at all) and the one tool the wait needs.
    QFile::link(QStringLiteral("/bin/sleep"), bin + QStringLiteral("/sleep"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    QObject owner;
    bool told = false;
    bool done = false;
    OpenWithDesktop(dir_->filePath(QStringLiteral("report.html")), &owner,
                    [&told] { told = true; });
    connect(owner.findChild<QProcess*>(), &QProcess::finished, this, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done || told, 15000);
    QTest::qWait(50);
    qputenv("PATH", path);
    QCOMPARE(told, failed);
}

}  // namespace dln7w

QTEST_MAIN(dln7w::CommissioningDialogsTest)
#include "CommissioningDialogsTest.moc"
