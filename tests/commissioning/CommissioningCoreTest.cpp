// The address assistant and the panel check without a window: what they put on the wire, what
// they refuse, what they ask, and what their reports keep when the link goes.

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "RecordingLine.h"
#include "commissioning/AddressAssistant.h"
#include "commissioning/PanelCheck.h"
#include "panel/SimulatedPanel.h"

// Steps the address assistant and the panel check through their stages by calling Submit, Answer,
// Start and Judge, as a window would on the operator's behalf. After a call, a test compares the
// stage reached and the frames the recording line holds as hex text, then reads the report and the
// log signal. Folder, archive and line are shared members that init() renews, so frame counts
// start from nothing in each test. Losing the link takes two steps in order: the line's flag is
// cleared, then LinkLost is called. The types registered here let the data tables carry optional
// addresses and frame lists.
Q_DECLARE_METATYPE(std::optional<uint8_t>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace dln7w {

using test::RecordingLine;
using Stage = AddressAssistant::Stage;
using Frames = std::vector<std::string>;

// Qt Test runs each private slot as a test, except that init runs before each test and each data
// row, and a slot ending in _data fills the table for the slot it is named after.
class CommissioningCoreTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void addressSequenceOnTheWire_data();
    void addressSequenceOnTheWire();
    void onePanelConfirmedOncePerBus();
    void newAddressRule_data();
    void newAddressRule();
    void repeatThenGiveUp();
    void loadTestStoppedOnlyWhenTheOperatorAgrees();
    void addressingLinkLossKeepsWhatWasDone();
    void checkStepsLightWhatTheyPromise();
    void checkRecordsVerdictsAndCounts();
    void checkLinkLossGivesAnIncompleteReport();
    void unsavedReportIsToldAndKept();
    void automaticCheckStepsWithoutVerdicts();

  private:
    // Optional so that init can replace it in place: a QTemporaryDir cannot be assigned. It stands
    // before archive_, so the archive is destroyed while its folder still exists.
    std::optional<QTemporaryDir> dir_;
    std::optional<ReportArchive> archive_;
    RecordingLine line_;
};

// Replacing dir_ removes the previous test's folder with its reports. The archive comes second
// because its path lies inside the new folder; the "reports" subfolder is not created here.
// Assigning a new line drops the recorded frames and resets the flags and counters tests change.
void CommissioningCoreTest::init() {
    dir_.emplace();
    archive_.emplace(dir_->filePath(QStringLiteral("reports")).toStdString());
    line_ = RecordingLine{};
}

// The word is value·64 + command, low byte first. In 12·64 + 12 the first 12 is the new address
// and the second the command, so address 7 gives 7·64 + 12 = 460 = 0x01CC, sent as CC 01.
void CommissioningCoreTest::addressSequenceOnTheWire_data() {
    QTest::addColumn<std::optional<uint8_t>>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asksOnePanel");
    QTest::addColumn<Frames>("frames");
    // 5 → 12: word 12·64 + 12 = 0x030C; 6E+05+0C+03 = 0x82, checksum 0x7E. Then "show
    // address" (48 = 0x30) to 12: 6E+0C+30 = 0xAA, checksum 0x56.
    QTest::newRow("known address") << std::optional<uint8_t>(5) << "12" << false
                                   << Frames{"6E 05 0C 03 7E ", "6E 0C 30 00 56 "};
    // Broadcast 7 is the worked frame 6E FF CC 01 C6; 6E+07+30 = 0xA5, checksum 0x5B.
    QTest::newRow("unknown address")
        << std::optional<uint8_t>() << "7" << true << Frames{"6E FF CC 01 C6 ", "6E 07 30 00 5B "};
    // 255 is the broadcast address, so choosing it must act like not knowing the address: the same
    // question, the same frames.
    QTest::newRow("255 chosen as current") << std::optional<uint8_t>(255) << "7" << true
                                           << Frames{"6E FF CC 01 C6 ", "6E 07 30 00 5B "};
}

void CommissioningCoreTest::addressSequenceOnTheWire() {
    QFETCH(std::optional<uint8_t>, current);
    QFETCH(QString, typed);
    QFETCH(bool, asksOnePanel);
    QFETCH(Frames, frames);
    AddressAssistant assistant(line_, *archive_);
    QCOMPARE(assistant.Submit(typed, current), QString());
    if (asksOnePanel) {
        QCOMPARE(assistant.CurrentStage(), Stage::ConfirmOnePanel);
        // A broadcast address change reaches every panel on the bus, so nothing may go out before
        // the operator confirms that only one is connected.
        QVERIFY(line_.sent.empty());
        assistant.Answer(true);
    }
    QCOMPARE(assistant.CurrentStage(), Stage::PanelShows);
    QCOMPARE(line_.sent, frames);
    // Attached after the frames went out, so it counts only what the final answer emits.
    QSignalSpy readdressed(&assistant, &AddressAssistant::PanelReaddressed);
    assistant.Answer(true);
    QCOMPARE(assistant.CurrentStage(), Stage::Entry);
    // The braces widen the byte to int, because QCOMPARE needs both sides of one type. Typed 12
    // proposes 13, typed 7 proposes 8.
    QCOMPARE(int{assistant.ProposedAddress()}, typed.toInt() + 1);
    // The signal is expected only when the old address was a definite one; for an unknown or
    // broadcast address there is no single old address to tell.
    QCOMPARE(readdressed.size(), current && *current != 255 ? 1 : 0);
    QCOMPARE(line_.sent, frames);  // nothing more went out
    QCOMPARE(assistant.LastReport().Rows.size(), std::size_t{1});
    QCOMPARE(assistant.LastReport().Rows[0].Outcome, RowOutcome::Passed);
}

void CommissioningCoreTest::onePanelConfirmedOncePerBus() {
    AddressAssistant assistant(line_, *archive_);
    // Declined: nothing is sent, and the question comes again.
    QCOMPARE(assistant.Submit(QStringLiteral("1"), std::nullopt), QString());
    assistant.Answer(false);
    QCOMPARE(assistant.CurrentStage(), Stage::Entry);
    QVERIFY(line_.sent.empty());
    // A refusal is not remembered as an answer, so the same entry has to reach the question again.
    QCOMPARE(assistant.Submit(QStringLiteral("1"), std::nullopt), QString());
    QCOMPARE(assistant.CurrentStage(), Stage::ConfirmOnePanel);
    assistant.Answer(true);
    // The first answer confirmed the single panel and sent the frames; this one says the panel
    // shows its address, which returns the assistant to Entry.
    assistant.Answer(true);
    // The same bus: the second panel goes out at once.
    QCOMPARE(assistant.Submit(QStringLiteral("2"), std::nullopt), QString());
    QCOMPARE(assistant.CurrentStage(), Stage::PanelShows);
    assistant.Answer(true);
    // A new bus asks again.
    assistant.Finish();
    // Finish and Begin together mark the change of bus, and the earlier confirmation must not
    // survive them.
    assistant.Begin();
    QCOMPARE(assistant.Submit(QStringLiteral("3"), std::nullopt), QString());
    QCOMPARE(assistant.CurrentStage(), Stage::ConfirmOnePanel);
}

// -1 can mark a refusal because the valid addresses run from 0 to 254; 255 is left out as the
// broadcast address.
void CommissioningCoreTest::newAddressRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");  // -1: refused
    QTest::newRow("lowest") << "0" << 0;
    QTest::newRow("highest") << "254" << 254;
    QTest::newRow("blanks around") << " 12 " << 12;
    // Leading zeros must not switch the number base: read as octal, 0012 would be 10.
    QTest::newRow("leading zeros") << "0012" << 12;
    QTest::newRow("broadcast") << "255" << -1;
    QTest::newRow("one over") << "256" << -1;
    // The raw field would keep 300 modulo 256 = 44: another panel's address.
    QTest::newRow("beyond a byte") << "300" << -1;
    // Twenty digits exceed even 64 bits, so overflow has to end in a refusal and not in a wrapped
    // value.
    QTest::newRow("huge") << "99999999999999999999" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("hexadecimal") << "0x0C" << -1;
    // A parser that stopped at the first letter would accept this as 12.
    QTest::newRow("letters") << "12a" << -1;
    QTest::newRow("empty") << "" << -1;
    // These are Arabic-Indic digits for 12. Unicode classes them as digits, so a check by
    // character class alone would let them through.
    QTest::newRow("other digits") << QStringLiteral("١٢") << -1;
}

void CommissioningCoreTest::newAddressRule() {
    QFETCH(QString, typed);
    QFETCH(int, address);
    AddressAssistant assistant(line_, *archive_);
    // The current address is a known one, so no question comes between: a valid entry sends at
    // once, and a refused one leaves the line empty.
    const QString refusal = assistant.Submit(typed, uint8_t{9});
    if (address < 0) {
        QVERIFY(!refusal.isEmpty());
        QCOMPARE(assistant.CurrentStage(), Stage::Entry);
        QVERIFY(line_.sent.empty());
        return;
    }
    QCOMPARE(refusal, QString());
    // One frame sets the address and one asks the panel to show it; the set frame goes to the old
    // address, 9.
    QCOMPARE(line_.sent.size(), std::size_t{2});
    QCOMPARE(line_.sent[0],
             FrameToHex(BuildFrame(9, CmdSetAddress, static_cast<uint16_t>(address))));
    QCOMPARE(int{assistant.PendingAddress()}, address);
}

void CommissioningCoreTest::repeatThenGiveUp() {
    AddressAssistant assistant(line_, *archive_);
    // Panel address 0 is a real address here and must not be taken for "unknown", which would ask
    // about a single panel first.
    QCOMPARE(assistant.Submit(QStringLiteral("20"), uint8_t{0}), QString());
    assistant.Answer(false);  // not shown
    QCOMPARE(assistant.CurrentStage(), Stage::RepeatOrFail);
    assistant.Answer(true);  // again: both frames once more
    QCOMPARE(line_.sent.size(), std::size_t{4});
    QCOMPARE(line_.sent[2], line_.sent[0]);
    QCOMPARE(line_.sent[3], line_.sent[1]);
    // Again not shown, which leads back to the choice between repeating and failing; the next
    // false picks failing.
    assistant.Answer(false);
    assistant.Answer(false);  // given up
    QCOMPARE(assistant.CurrentStage(), Stage::Entry);
    // A new assistant proposes 1, and a failed attempt at 20 must not move that to 21.
    QCOMPARE(int{assistant.ProposedAddress()}, 1);  // nothing was assigned
    const ReportRow& row = assistant.LastReport().Rows.at(0);
    QCOMPARE(row.Outcome, RowOutcome::Failed);
    // Hexadecimal first, decimal in brackets: 20 is 0x14. Both attempts share this one row, and
    // its note carries the count of two.
    QCOMPARE(row.Address, QStringLiteral("14 (20)"));
    QCOMPARE(row.Note, QStringLiteral("отправлено 2 раза"));
}

void CommissioningCoreTest::loadTestStoppedOnlyWhenTheOperatorAgrees() {
    line_.loadTestRunning = true;
    AddressAssistant assistant(line_, *archive_);
    QCOMPARE(assistant.Submit(QStringLiteral("3"), uint8_t{1}), QString());
    QCOMPARE(assistant.CurrentStage(), Stage::StopLoadTest);
    // Refusing must leave the load test running and the line silent; the entry then has to be
    // submitted again.
    assistant.Answer(false);
    QCOMPARE(line_.loadTestStops, 0);
    QVERIFY(line_.sent.empty());
    QCOMPARE(assistant.Submit(QStringLiteral("3"), uint8_t{1}), QString());
    assistant.Answer(true);
    QCOMPARE(line_.loadTestStops, 1);
    // Stopping the test continues the pending entry by itself: address 1 is known, so the frames
    // go out without another question or Submit.
    QCOMPARE(assistant.CurrentStage(), Stage::PanelShows);

    line_.loadTestRunning = true;
    PanelCheck check(line_, *archive_);
    QCOMPARE(check.Start(1), QString());
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::StopLoadTest);
    // The line still holds the assistant's frames, so the check's own can only be seen as growth.
    // The stop counter runs on in the same way, from 1 to 2.
    const std::size_t before = line_.sent.size();
    check.AnswerStopLoadTest(true);
    QCOMPARE(line_.loadTestStops, 2);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Step);
    QVERIFY(line_.sent.size() > before);
}

void CommissioningCoreTest::addressingLinkLossKeepsWhatWasDone() {
    AddressAssistant assistant(line_, *archive_);
    QSignalSpy log(&assistant, &AddressAssistant::Log);
    assistant.Submit(QStringLiteral("10"), uint8_t{0});
    assistant.Answer(true);
    // Leaves a row whose frames are out but whose outcome nobody has given, the case that has to
    // end as Unjudged.
    assistant.Submit(QStringLiteral("11"), uint8_t{0});  // sent, not yet answered
    line_.connected = false;
    assistant.LinkLost();
    QCOMPARE(assistant.CurrentStage(), Stage::Ended);
    const Report& report = assistant.LastReport();
    QVERIFY(!report.Complete);
    QCOMPARE(report.Rows.size(), std::size_t{2});
    QCOMPARE(report.Rows[0].Outcome, RowOutcome::Passed);
    QCOMPARE(report.Rows[1].Outcome, RowOutcome::Unjudged);
    QVERIFY(assistant.LastSave().Saved);
    QVERIFY(QFile::exists(assistant.LastSave().HtmlPath));
    // Only the last log entry is compared. The unanswered panel counts in the total but not as
    // assigned, hence 1 of 2.
    QCOMPARE(log.last().at(0).toString(),
             QStringLiteral("Назначение адресов прервано (потеряна связь): назначено 1 из 2 "
                            "табло, отчёт: ") +
                 assistant.LastSave().HtmlPath);
    // After the link is lost the assistant stays ended, and a valid address is answered with a
    // refusal text.
    QVERIFY(!assistant.Submit(QStringLiteral("12"), uint8_t{0}).isEmpty());
}

void CommissioningCoreTest::checkStepsLightWhatTheyPromise() {
    // The virtual panel is a model of its own: the frames each step sends must make it show
    // what the step's picture promises.
    constexpr uint8_t Address = 5;
    PanelCheck check(line_, *archive_);
    // Start already sends the first step. Its word is 188·64 + 1 = 12033 = 0x2F01, and 6E+05+01+2F
    // = 0xA3, so the checksum is 0x5D.
    QCOMPARE(check.Start(Address), QString());
    // The first step is the worked frame: green 188 to panel 5.
    QCOMPARE(line_.sent.at(0), std::string("6E 05 01 2F 5D "));
    // One panel lives through all the steps, as a real one does, so a segment left lit by an
    // earlier step shows up in a later comparison.
    panel::SimulatedPanel panel(Address);
    // Index of the first recorded frame not yet compared; each round looks only at what the
    // current step added.
    std::size_t replayed = 0;
    Frames expected;
    int segmentsAlone = 0;
    while (check.CurrentStage() == PanelCheck::Stage::Step) {
        const CheckStep& step = check.CurrentStep();
        // The same commands feed both sides: they build the frames the wire must match and drive
        // the model whose picture is checked below.
        for (const PanelCommand& c : step.Commands) {
            expected.push_back(FrameToHex(BuildFrame(Address, c.Command, c.Value)));
            panel.Apply(c.Command, c.Value);
        }
        QCOMPARE(Frames(line_.sent.begin() + replayed, line_.sent.end()),
                 Frames(expected.begin() + replayed, expected.end()));
        replayed = line_.sent.size();
        const ExpectedDisplay& shown = step.Expected;
        // A step without an exact picture is checked by its frames alone, and the colour only
        // where the step names one.
        if (shown.Exact) {
            QVERIFY2(panel.State().Segments == shown.Lit, qPrintable(step.Name));
            if (shown.Colour != LitColour::Any) {
                const bool red = panel.State().Color == panel::PanelColor::Red;
                QVERIFY2(red == (shown.Colour == LitColour::Red), qPrintable(step.Name));
            }
        }
        // Lit & (Lit - 1) clears the lowest set bit, so zero means a single segment: 0100 & 0011 =
        // 0, while 0110 & 0101 = 0100. The test for nonzero keeps blank steps out of the count.
        segmentsAlone += shown.Lit != 0 && (shown.Lit & (shown.Lit - 1)) == 0 ? 1 : 0;
        // Moves on and sends the next step's frames, so the index of compared frames has to be
        // updated before this call.
        check.Judge(PanelCheck::Verdict::AsShown);
    }
    QCOMPARE(segmentsAlone, 16);
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Ended);
}

void CommissioningCoreTest::checkRecordsVerdictsAndCounts() {
    PanelCheck check(line_, *archive_);
    QSignalSpy log(&check, &PanelCheck::Log);
    QCOMPARE(check.Start(12), QString());
    const int steps = check.StepCount();
    check.Judge(PanelCheck::Verdict::Defect, QStringLiteral("сегмент тусклый"));
    // Taken after the verdict, which has already sent the second step; any growth from here comes
    // from Resend.
    const std::size_t sent = line_.sent.size();
    check.Resend();
    QVERIFY(line_.sent.size() > sent);  // the same step again
    QCOMPARE(check.StepIndex(), 1);
    while (check.CurrentStage() == PanelCheck::Stage::Step) {
        // The version is entered before the verdict, because the verdict leaves the step that
        // shows it.
        if (check.CurrentStep().ShowsFirmware)
            check.SetFirmwareVersion(QStringLiteral("1.0"));
        // With the first step already marked, this makes two defects, at indexes 0 and 5, hence
        // steps - 2 in the log line.
        check.Judge(check.StepIndex() == 5 ? PanelCheck::Verdict::Defect
                                           : PanelCheck::Verdict::AsShown);
    }
    const Report& report = check.LastReport();
    QVERIFY(report.Complete);
    // One row for each step: sending a step again adds none, so row and step indexes agree.
    QCOMPARE(report.Rows.size(), std::size_t(steps));
    QCOMPARE(report.Firmware, QStringLiteral("1.0"));
    QCOMPARE(report.Address, QStringLiteral("0C (12)"));
    QCOMPARE(report.Rows[0].Note, QStringLiteral("сегмент тусклый"));
    QCOMPARE(report.Rows[0].Outcome, RowOutcome::Failed);
    QCOMPARE(report.Rows[5].Outcome, RowOutcome::Failed);
    QCOMPARE(log.size(), 1);
    // The log gives the address in decimal with at least two digits, as 12 here and 07 or 03
    // elsewhere, unlike the report's "0C (12)".
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("Проверка табло 12: %1 из %2 шагов без замечаний, отчёт: %3")
                 .arg(steps - 2)
                 .arg(steps)
                 .arg(check.LastSave().HtmlPath));
}

void CommissioningCoreTest::checkLinkLossGivesAnIncompleteReport() {
    PanelCheck check(line_, *archive_);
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
    // The unjudged fourth step does not count as free of remarks, and the total is the whole
    // check's steps, not just the four reached.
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
    // No folder can be created beneath a plain file, whatever rights the user has, so saving fails
    // even when the tests run as root.
    ReportArchive blocked(dir_->filePath(QStringLiteral("blocker/reports")).toStdString());
    PanelCheck check(line_, blocked);
    QSignalSpy log(&check, &PanelCheck::Log);
    QCOMPARE(check.Start(4), QString());
    check.Judge(PanelCheck::Verdict::AsShown);
    // Stopping early still builds a report and tries to save it, so the failed save is reached
    // after a single verdict.
    check.Stop();
    QVERIFY(!check.LastSave().Saved);
    QVERIFY(log.at(0).at(0).toString().contains(QStringLiteral(", отчёт не сохранён: ")));
    // Kept in memory for a copy elsewhere.
    const QString copy = dir_->filePath(QStringLiteral("copy.html"));
    // Writes the report held in memory to a path that can be written, and adds a second log entry.
    QVERIFY(check.SaveReportAs(copy).Saved);
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("Отчёт сохранён: ") + copy);
    QFile page(copy);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // Compared as bytes, so the page has to hold the step name in the same encoding as this
    // source.
    QVERIFY(page.readAll().contains("1. Все сегменты зелёным"));
}

void CommissioningCoreTest::automaticCheckStepsWithoutVerdicts() {
    PanelCheck check(line_, *archive_);
    QCOMPARE(check.Start(3, std::chrono::milliseconds(1)), QString());
    check.Judge(PanelCheck::Verdict::Defect);  // no verdicts in automatic mode
    // Waits while running the event loop, which the timed steps need in order to advance. The 20
    // seconds are only a limit; the wait ends as soon as the stage is reached.
    QTRY_COMPARE_WITH_TIMEOUT(check.CurrentStage(), PanelCheck::Stage::Ended, 20000);
    const Report& report = check.LastReport();
    QVERIFY(report.Complete);
    QCOMPARE(report.Rows.size(), std::size_t(check.StepCount()));
    // Unjudged in every row also proves that the Defect given above was ignored.
    for (const ReportRow& row : report.Rows) QCOMPARE(row.Outcome, RowOutcome::Unjudged);
    // Compared by its start because the report's path follows. A single arg() fills both places of
    // %1, so shown and total must be equal.
    QVERIFY(check.OutcomeLine().startsWith(
        QStringLiteral("Проверка табло 03 (автоматически): показано %1 из %1 шагов, отчёт: ")
            .arg(check.StepCount())));
}

}  // namespace dln7w

// Runs without a window system but still provides an application object and event loop for the
// automatic check. The moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(dln7w::CommissioningCoreTest)
#include "CommissioningCoreTest.moc"
