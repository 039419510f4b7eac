// The panel check without a window: what it puts on the wire, what its steps promise (checked
// against the virtual panel's model), what it records in its report and on the bus's sheet, and
// what is kept when the link goes.

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "RecordingLine.h"
#include "commissioning/PanelCheck.h"
#include "panel/SimulatedPanel.h"
#include "protocol/FrameMeaning.h"

// Runs PanelCheck against a recording line instead of a port and compares the frames sent, the
// steps offered and the report left behind. A test that needs a check builds its own over the
// shared archive, bus work and line, calls Start, and then moves it on with Judge, Stop, LinkLost
// or a timer. Start and Judge send the frames of the step they lead to, so the tests look at the
// line right after them. The report is saved when the check ends, and the verdicts also reach the
// bus's sheet. init() renews the shared objects, so no frame or sheet row passes from one test to
// the next.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace dln7w {

using test::RecordingLine;
using Frames = std::vector<std::string>;

// Qt Test runs the private slots in the order declared, with init() before each one. The slot
// ending in _data is no test itself: it fills the table for the slot of the same name, which then
// runs once per row.
class CommissioningCoreTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void loadTestStoppedOnlyWhenTheOperatorAgrees();
    void checkStepsLightWhatTheyPromise();
    void segmentsAreNamedAsTheExchangeWindowNamesThem();
    void lastStepsAgreeWithThePanel_data();
    void lastStepsAgreeWithThePanel();
    void checkRecordsVerdictsAndCounts();
    void checkLandsOnTheSheet();
    void checkLinkLossGivesAnIncompleteReport();
    void unsavedReportIsToldAndKept();
    void automaticCheckStepsWithoutVerdicts();

  private:
    // Optional so that init() can destroy and rebuild them in a chosen order. At the end they go
    // in reverse order of declaration: the work before the archive it was built on, and the
    // temporary folder last.
    std::optional<QTemporaryDir> dir_;
    std::optional<ReportArchive> archive_;
    std::optional<BusWork> work_;
    RecordingLine line_;
};

void CommissioningCoreTest::init() {
    // Must go first: the old work was built on the old archive, which is replaced below.
    work_.reset();
    // Replacing the QTemporaryDir deletes the previous folder with its reports and config, so each
    // test starts with empty ones.
    dir_.emplace();
    archive_.emplace(dir_->filePath(QStringLiteral("reports")).toStdString());
    work_.emplace(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    work_->Begin(line_.PortName());
    // Clears what a test left on the line: recorded frames, a running load test, or the connection
    // dropped by the link loss test.
    line_ = RecordingLine{};
}

void CommissioningCoreTest::loadTestStoppedOnlyWhenTheOperatorAgrees() {
    line_.loadTestRunning = true;
    PanelCheck check(line_, *archive_, *work_);
    // Start is accepted although the load test is running, but it only asks. The check waits in
    // StopLoadTest and sends nothing until it is answered.
    QCOMPARE(check.Start(1), QString());
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::StopLoadTest);
    check.AnswerStopLoadTest(false);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Idle);
    QCOMPARE(line_.loadTestStops, 0);
    QVERIFY(line_.sent.empty());
    // A refusal leads back to Idle, so the same object can be started again. The load test still
    // runs, so the question comes up a second time.
    QCOMPARE(check.Start(1), QString());
    check.AnswerStopLoadTest(true);
    QCOMPARE(line_.loadTestStops, 1);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Step);
    QVERIFY(!line_.sent.empty());
}

void CommissioningCoreTest::checkStepsLightWhatTheyPromise() {
    // The virtual panel is a model of its own: the frames each step sends must make it show
    // what the step's picture promises. Its version is 1.0, which the operator expects here.
    constexpr uint8_t Address = 5;
    work_->SetExpectedFirmware(QStringLiteral("1.0"));
    PanelCheck check(line_, *archive_, *work_);
    QCOMPARE(check.Start(Address), QString());
    // The first step is the worked frame: green 188 to panel 5.
    QCOMPARE(line_.sent.at(0), std::string("6E 05 01 2F 5D "));
    // One model lives through the whole check, as a real panel would: a step may build on what
    // earlier steps left lit, so the model must not be made anew per step.
    panel::SimulatedPanel panel(Address);
    // Frames already compared in earlier rounds. Both lists only grow, and each round compares
    // just the part from here on.
    std::size_t replayed = 0;
    Frames expected;
    int segmentsAlone = 0;
    while (check.CurrentStage() == PanelCheck::Stage::Step) {
        const CheckStep& step = check.CurrentStep();
        for (const PanelCommand& c : step.Commands) {
            expected.push_back(FrameToHex(BuildFrame(Address, c.Command, c.Value)));
            panel.Apply(c.Command, c.Value);
        }
        // The step's frames are already on the line when the round begins, sent by Start or by the
        // previous Judge. The tails must match in content and length, so one frame too many or too
        // few fails at the step that caused it.
        QCOMPARE(Frames(line_.sent.begin() + replayed, line_.sent.end()),
                 Frames(expected.begin() + replayed, expected.end()));
        replayed = line_.sent.size();
        const ExpectedDisplay& shown = step.Expected;
        // The address and the version are the panel's own to draw: the virtual panel draws
        // them as the hint does.
        QVERIFY2(panel.State().Segments == shown.Lit, qPrintable(step.Name));
        // The segments are compared for every step, the colour only where the step claims an exact
        // picture and names a colour. The model is asked just whether it is red, so a green step
        // passes when it is not.
        if (shown.Exact) {
            if (shown.Colour != LitColour::Any) {
                const bool red = panel.State().Color == panel::PanelColor::Red;
                QVERIFY2(red == (shown.Colour == LitColour::Red), qPrintable(step.Name));
            }
        }
        // Counts steps that light exactly one segment. Clearing the lowest set bit leaves zero for
        // a single bit: 0x08 & 0x07 is 0 and counts, while 0x06 & 0x05 is 4 and does not. A dark
        // step is excluded first, since 0 would pass that test too.
        segmentsAlone += shown.Lit != 0 && (shown.Lit & (shown.Lit - 1)) == 0 ? 1 : 0;
        check.Judge(PanelCheck::Verdict::AsShown);
    }
    QCOMPARE(segmentsAlone, 16);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Ended);
    // Nobody called SetFirmwareVersion: judging the version step as shown is enough to put the
    // expected version into the report.
    QCOMPARE(check.LastReport().Firmware, QStringLiteral("1.0"));
}

// Works on the bare step list for address 3, with no check and no line.
void CommissioningCoreTest::segmentsAreNamedAsTheExchangeWindowNamesThem() {
    int segments = 0;
    for (const CheckStep& step : PanelCheckSteps(3)) {
        // A step may send other commands first, so the last one decides whether it is a segment
        // step. This needs each step to have at least one command.
        const PanelCommand& last = step.Commands.back();
        if (last.Command < CmdSegmentBase || last.Command >= CmdSegmentBase + SegmentCount)
            continue;
        ++segments;
        // The exchange window's row for the very frame this step sends.
        const std::string meaning = FrameText(BuildFrame(3, last.Command, last.Value));
        // Cuts off whatever the row says before the segment's name. Were the word missing, find
        // would give npos and substr would throw, so the test fails instead of comparing nonsense.
        QCOMPARE(step.Name, QString::fromStdString(meaning.substr(meaning.find("Сегмент"))));
        QVERIFY2(step.Expected.Text.contains(
                     QString::fromStdString(SegmentName(last.Command - CmdSegmentBase))),
                 qPrintable(step.Expected.Text));
    }
    // Keeps the loop from passing when it skipped every step.
    QCOMPARE(segments, 16);
}

void CommissioningCoreTest::lastStepsAgreeWithThePanel_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("firmware");     // as the operator typed it ("" for none)
    QTest::addColumn<QString>("addressText");  // what the address step says and asks
    QTest::addColumn<QString>("firmwareText");
    QTest::addColumn<int>("firmwareLit");
    // 1.0 on the two digits: 1 (B, C) in the middle, 0 (A..F) on the right.
    QTest::newRow("version typed") << 2 << "1.0"
                                   << "адрес 2"
                                   << "версия прошивки 1.0" << ((0x06 << 8) | 0x3F);
    // The middle digit takes the high byte and the right one the low byte, so 2.5 becomes 0x5B6D.
    // The point sets no bit.
    QTest::newRow("another version") << 12 << "2.5"
                                     << "адрес 12"
                                     << "версия прошивки 2.5" << ((0x5B << 8) | 0x6D);
    // With no version to draw the picture stays dark, and the text says it has to be written in.
    QTest::newRow("none typed") << 200 << ""
                                << "адрес 200"
                                << "версия прошивки (её нужно будет вписать)" << 0;
}

void CommissioningCoreTest::lastStepsAgreeWithThePanel() {
    QFETCH(int, address);
    QFETCH(QString, firmware);
    QFETCH(QString, addressText);
    QFETCH(QString, firmwareText);
    QFETCH(int, firmwareLit);
    work_->SetExpectedFirmware(firmware);
    PanelCheck check(line_, *archive_, *work_);
    // The index counts from zero, so with 43 steps the loop below stops at index 41, the last but
    // one.
    QCOMPARE(check.Start(static_cast<uint8_t>(address)), QString());
    while (check.StepIndex() < check.StepCount() - 2) check.Judge(PanelCheck::Verdict::AsShown);
    // Step 42: text, question and picture name the same address.
    const CheckStep& shows = check.CurrentStep();
    QCOMPARE(shows.Expected.Text, addressText);
    QCOMPARE(StepQuestion(shows), QStringLiteral("Табло показывает: %1?").arg(addressText));
    QCOMPARE(shows.Expected.Lit, NumberSegments(address));
    check.Judge(PanelCheck::Verdict::AsShown);
    // Step 43: the version expected, drawn.
    const CheckStep& version = check.CurrentStep();
    QVERIFY(version.ShowsFirmware);
    QCOMPARE(version.Expected.Text, firmwareText);
    // The braces widen the segment mask to int without narrowing, as QCOMPARE wants both sides of
    // one type.
    QCOMPARE(int{version.Expected.Lit}, firmwareLit);
    check.Judge(PanelCheck::Verdict::AsShown);
    QCOMPARE(check.LastReport().Firmware, firmware);
}

void CommissioningCoreTest::checkLandsOnTheSheet() {
    // The plan expects 2.0 of this panel, whatever the operator typed for the others.
    work_->SetExpectedFirmware(QStringLiteral("1.0"));
    QCOMPARE(work_->ImportPlan("Позиция;Адрес;Прошивка\nКасса;7;2.0\n", QStringLiteral("p.csv")),
             QStringList());
    PanelCheck check(line_, *archive_, *work_);
    // The plan has to be imported before this: the check finds its row, and with it the expected
    // version, by address 7.
    QCOMPARE(check.Start(7), QString());
    QCOMPARE(check.ExpectedFirmware(), QStringLiteral("2.0"));
    // A single defect on the first step makes the panel unfit, though every later step passes.
    check.Judge(PanelCheck::Verdict::Defect, QStringLiteral("тускло"));
    while (check.CurrentStage() == PanelCheck::Stage::Step)
        check.Judge(PanelCheck::Verdict::AsShown);
    // Read before the second check adds its row, since a growing list could leave this reference
    // dangling.
    const SheetPanel& panel = work_->Sheet().Panels.at(0);
    QCOMPARE(panel.Position, QStringLiteral("Касса"));
    QCOMPARE(panel.Checked, CheckOutcome::Unfit);
    QCOMPARE(panel.Firmware, QStringLiteral("2.0"));
    // The sheet's note is made of the step's number counted from one, its name and the operator's
    // words.
    QCOMPARE(panel.Notes, QStringList{QStringLiteral("1. Все сегменты зелёным: тускло")});
    QCOMPARE(check.LastReport().Verdict, QStringLiteral("не годен"));
    // A panel the sheet does not know gets a row of its own.
    PanelCheck other(line_, *archive_, *work_);
    QCOMPARE(other.Start(9), QString());
    while (other.CurrentStage() == PanelCheck::Stage::Step)
        other.Judge(PanelCheck::Verdict::AsShown);
    QCOMPARE(work_->Sheet().Panels.size(), std::size_t{2});
    QCOMPARE(work_->Sheet().Panels[1].Address, 9);
    QCOMPARE(work_->Sheet().Panels[1].Checked, CheckOutcome::Fit);
    QCOMPARE(other.LastReport().Verdict, QStringLiteral("годен"));
    QVERIFY(work_->LastSave().Saved);
}

void CommissioningCoreTest::checkRecordsVerdictsAndCounts() {
    PanelCheck check(line_, *archive_, *work_);
    QSignalSpy log(&check, &PanelCheck::Log);
    QCOMPARE(check.Start(12), QString());
    const int steps = check.StepCount();
    check.Judge(PanelCheck::Verdict::Defect, QStringLiteral("сегмент тусклый"));
    // Taken after Judge, which has already sent the second step's frames, so any growth below
    // comes from Resend alone.
    const std::size_t sent = line_.sent.size();
    check.Resend();
    QVERIFY(line_.sent.size() > sent);  // the same step again
    QCOMPARE(check.StepIndex(), 1);
    while (check.CurrentStage() == PanelCheck::Stage::Step) {
        // No version is expected in this test, so it is written in here, before the verdict on
        // that step.
        if (check.CurrentStep().ShowsFirmware)
            check.SetFirmwareVersion(QStringLiteral("1.0"));
        // A report row has the index of its step, so this defect, given without a note, must turn
        // up in Rows[5].
        check.Judge(check.StepIndex() == 5 ? PanelCheck::Verdict::Defect
                                           : PanelCheck::Verdict::AsShown);
    }
    const Report& report = check.LastReport();
    QVERIFY(report.Complete);
    // One row per step: sending a step again adds none.
    QCOMPARE(report.Rows.size(), std::size_t(steps));
    QCOMPARE(report.Firmware, QStringLiteral("1.0"));
    QCOMPARE(report.Address, QStringLiteral("0C (12)"));
    QCOMPARE(report.Rows[0].Note, QStringLiteral("сегмент тусклый"));
    QCOMPARE(report.Rows[0].Outcome, RowOutcome::Failed);
    QCOMPARE(report.Rows[5].Outcome, RowOutcome::Failed);
    QCOMPARE(log.size(), 1);
    // Two steps failed, indexes 0 and 5, so of 43 steps 41 count as passed. The line comes once,
    // at the end, and names the saved page.
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("Проверка табло 12: %1 из %2 шагов без замечаний, отчёт: %3")
                 .arg(steps - 2)
                 .arg(steps)
                 .arg(check.LastSave().HtmlPath));
}

void CommissioningCoreTest::checkLinkLossGivesAnIncompleteReport() {
    PanelCheck check(line_, *archive_, *work_);
    QSignalSpy log(&check, &PanelCheck::Log);
    QCOMPARE(check.Start(7), QString());
    for (int i = 0; i < 3; ++i) check.Judge(PanelCheck::Verdict::AsShown);
    line_.connected = false;
    check.LinkLost();
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Ended);
    const Report& report = check.LastReport();
    QVERIFY(!report.Complete);
    // Three judged, the fourth shown when the link went.
    QCOMPARE(report.Rows.size(), std::size_t{4});
    QCOMPARE(report.Rows[3].Outcome, RowOutcome::Unjudged);
    QVERIFY(check.LastSave().Saved);
    // The step on show gets a row but no place in the count: four rows, yet 3 passed. The address
    // is padded to two digits.
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("Проверка табло 07 прервана (потеряна связь): 3 из %1 шагов без "
                            "замечаний, отчёт: %2")
                 .arg(check.StepCount())
                 .arg(check.LastSave().HtmlPath));
    // Once ended, verdicts and link events change nothing.
    check.Judge(PanelCheck::Verdict::AsShown);
    check.LinkLost();
    QCOMPARE(check.LastReport().Rows.size(), std::size_t{4});
    QCOMPARE(log.size(), 1);
}

void CommissioningCoreTest::unsavedReportIsToldAndKept() {
    // A plain file where the report folder should be.
    QFile blocker(dir_->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // No folder can be made below a plain file, whatever rights the test runs with, so saving
    // fails reliably. Building the archive does not fail yet; the trouble shows only when the
    // check ends and saves.
    ReportArchive blocked(dir_->filePath(QStringLiteral("blocker/reports")).toStdString());
    BusWork blockedWork(blocked, dir_->filePath(QStringLiteral("config")).toStdString());
    PanelCheck check(line_, blocked, blockedWork);
    QSignalSpy log(&check, &PanelCheck::Log);
    QCOMPARE(check.Start(4), QString());
    check.Judge(PanelCheck::Verdict::AsShown);
    // Ends the check early, which triggers the save that must fail.
    check.Stop();
    QVERIFY(!check.LastSave().Saved);
    QVERIFY(log.at(0).at(0).toString().contains(QStringLiteral(", отчёт не сохранён: ")));
    // Kept in memory for a copy elsewhere.
    const QString copy = dir_->filePath(QStringLiteral("copy.html"));
    QVERIFY(check.SaveReportAs(copy).Saved);
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("Отчёт сохранён: ") + copy);
    QFile page(copy);
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("1. Все сегменты зелёным"));
}

void CommissioningCoreTest::automaticCheckStepsWithoutVerdicts() {
    PanelCheck check(line_, *archive_, *work_);
    QCOMPARE(check.Start(3, std::chrono::milliseconds(1)), QString());
    // Were this verdict taken, the first row would be Failed and the loop over the rows below
    // would catch it.
    check.Judge(PanelCheck::Verdict::Defect);  // no verdicts in automatic mode
    // Runs the event loop while it waits, without which the timed steps would never advance. The
    // 20 seconds are only an upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(check.CurrentStage(), PanelCheck::Stage::Ended, 20000);
    const Report& report = check.LastReport();
    // Complete means that all steps were shown, not that they were judged: each row here is
    // Unjudged.
    QVERIFY(report.Complete);
    QCOMPARE(report.Rows.size(), std::size_t(check.StepCount()));
    for (const ReportRow& row : report.Rows) QCOMPARE(row.Outcome, RowOutcome::Unjudged);
    // One arg call fills both %1 places, as shown and total are the same number here.
    QVERIFY(check.OutcomeLine().startsWith(
        QStringLiteral("Проверка табло 03 (автоматически): показано %1 из %1 шагов, отчёт: ")
            .arg(check.StepCount())));
}

}  // namespace dln7w

// A QCoreApplication is enough: it gives the timers of the automatic check an event loop and needs
// no display.
QTEST_GUILESS_MAIN(dln7w::CommissioningCoreTest)
#include "CommissioningCoreTest.moc"
