/*
 * Runs one check as a small state machine over a fixed list of steps. Start goes to Begin directly
 * or, when a load test is running, after the operator's answer; then each verdict or timer tick
 * records a row and moves on through Next. The last step, a stop or a lost link all end in Finish,
 * which completes the report, saves it, enters the result on the sheet and logs it. Rows, counters
 * and the step index are shared by these methods, so a row has to be recorded before the index
 * moves.
 */
#include "commissioning/PanelCheck.h"

#include "commissioning/AddressText.h"
#include "commissioning/ReportPage.h"

namespace dln7w {

PanelCheck::PanelCheck(CommandLine& line, ReportArchive& archive, BusWork& work, QObject* parent)
    : QObject(parent), line_(line), archive_(archive), work_(work) {
    // The timer repeats: one start in Begin drives the whole automatic run until Finish stops it.
    connect(&timer_, &QTimer::timeout, this, &PanelCheck::AutoStep);
}

// A refusal changes nothing, so the previous check's report and outcome stay available.
QString PanelCheck::Start(uint8_t address, std::chrono::milliseconds autoInterval) {
    if (stage_ == Stage::Step || stage_ == Stage::StopLoadTest)
        return QStringLiteral("Проверка уже идёт");
    if (address > LargestPanelAddress)
        return QStringLiteral("Проверяется одно табло: адрес от 0 до 254");
    if (!line_.Connected())
        return QStringLiteral("Нет подключения к шине");
    address_ = address;
    autoInterval_ = autoInterval;
    expected_ = work_.FirmwareFor(address);
    steps_ = PanelCheckSteps(address, expected_);
    // Emptied here so that the version read from the previous panel cannot reach this report.
    firmware_.clear();
    // Nothing is sent yet and the old report still stands; the empty return means only that the
    // check was accepted, and AnswerStopLoadTest decides whether it begins.
    if (line_.LoadTestRunning()) {
        stage_ = Stage::StopLoadTest;
        emit Changed();
        return QString();
    }
    Begin();
    return QString();
}

uint8_t PanelCheck::SuggestedAddress() const {
    const SheetPanel* latest = nullptr;
    for (const SheetPanel& p : work_.Sheet().Panels) {
        // With >= the later of two entries with equal times wins, so the sheet's order breaks the
        // tie.
        if (p.Addressed == Addressing::Confirmed && p.Checked == CheckOutcome::None &&
            (latest == nullptr || p.Time >= latest->Time))
            latest = &p;
    }
    if (latest != nullptr)
        return static_cast<uint8_t>(latest->Address);
    // A target beyond the single-panel addresses cannot be checked, hence 0 in its place.
    const uint8_t target = line_.TargetAddress();
    return target > LargestPanelAddress ? 0 : target;
}

void PanelCheck::AnswerStopLoadTest(bool stop) {
    if (stage_ != Stage::StopLoadTest)
        return;
    if (!stop) {
        stage_ = Stage::Idle;
        emit Changed();
        return;
    }
    // The load test is stopped before Begin, which sends the first step's frames at once.
    line_.StopLoadTest();
    Begin();
}

void PanelCheck::Begin() {
    index_ = 0;
    passed_ = 0;
    failed_ = 0;
    report_ = Report{};
    report_.Title = QStringLiteral("Проверка табло %1").arg(AddressDecimalText(address_));
    report_.Started = QDateTime::currentDateTime();
    report_.Operator = work_.OperatorName();
    report_.ConsoleVersion = ConsoleVersionText();
    report_.Port = line_.PortName();
    report_.Address = AddressListText(address_);
    report_.PanelAddress = address_;
    saved_ = SavedReport{};
    outcome_.clear();
    stage_ = Stage::Step;
    SendStep();
    // The first interval is counted from the first step's frames. Neither Next nor Resend restarts
    // the timer, so a resend does not lengthen a step.
    if (Automatic())
        timer_.start(autoInterval_);
    emit Changed();
}

void PanelCheck::SendStep() {
    for (const PanelCommand& c : CurrentStep().Commands) line_.Send(c.Command, c.Value, address_);
}

// Ignored in automatic mode, where the timer alone moves the steps and a verdict would skip one.
void PanelCheck::Judge(Verdict verdict, const QString& note) {
    if (stage_ != Stage::Step || Automatic())
        return;
    if (verdict == Verdict::AsShown) {
        // A version the operator has already typed wins over the expected one. After a defect
        // nothing is filled in, so the report names a version only if one was typed.
        if (CurrentStep().ShowsFirmware && firmware_.isEmpty())
            firmware_ = expected_;
        Record(RowOutcome::Passed, QStringLiteral("как ожидалось"), note);
    } else {
        Record(RowOutcome::Failed, QStringLiteral("дефект"), note);
    }
    Next();
}

void PanelCheck::Resend() {
    if (stage_ == Stage::Step)
        SendStep();
}

void PanelCheck::Stop() {
    if (stage_ == Stage::StopLoadTest) {
        stage_ = Stage::Idle;
        emit Changed();
    } else if (stage_ == Stage::Step) {
        // The step on display gets a row too: stopping at the third step leaves three rows, the
        // last one unjudged.
        Record(RowOutcome::Unjudged, QStringLiteral("не оценён"), QString());
        Finish(QStringLiteral("остановлена оператором"));
    }
}

void PanelCheck::LinkLost() {
    if (stage_ == Stage::StopLoadTest) {
        stage_ = Stage::Idle;
        emit Changed();
    } else if (stage_ == Stage::Step) {
        Record(RowOutcome::Unjudged, QStringLiteral("не оценён"), QString());
        Finish(QStringLiteral("потеряна связь"));
    }
}

// Takes the step and its number from index_: at index 0 the row is headed "1. " and the step's
// name. An unjudged row raises neither counter.
void PanelCheck::Record(RowOutcome outcome, const QString& verdict, const QString& note) {
    const CheckStep& step = CurrentStep();
    report_.Rows.push_back({QDateTime::currentDateTime(), AddressListText(address_),
                            QStringLiteral("%1. %2").arg(index_ + 1).arg(step.Name),
                            step.Expected.Text, outcome, verdict, note});
    passed_ += outcome == RowOutcome::Passed ? 1 : 0;
    failed_ += outcome == RowOutcome::Failed ? 1 : 0;
}

void PanelCheck::Next() {
    // index_ stays on the last step, so CurrentStep remains valid after the check has ended.
    if (index_ + 1 >= StepCount()) {
        Finish(QString());
        return;
    }
    ++index_;
    SendStep();
    emit Changed();
}

void PanelCheck::AutoStep() {
    if (stage_ != Stage::Step)
        return;
    Record(RowOutcome::Unjudged, QStringLiteral("показан без оценки"), QString());
    Next();
}

// Automatic runs count rows, judged ones count passes: 20 steps with two defects read "18 из 20
// шагов без замечаний, с дефектами: 2". An interruption is appended to either form.
QString PanelCheck::ResultText(const QString& interruption) const {
    QString text = Automatic() ? QStringLiteral("показано %1 из %2 шагов без оценки")
                                     .arg(report_.Rows.size())
                                     .arg(StepCount())
                               : QStringLiteral("%1 из %2 шагов без замечаний, с дефектами: %3")
                                     .arg(passed_)
                                     .arg(StepCount())
                                     .arg(failed_);
    if (!interruption.isEmpty())
        text += QStringLiteral("; проверка прервана: ") + interruption;
    return text;
}

void PanelCheck::Finish(const QString& interruption) {
    timer_.stop();
    report_.Ended = QDateTime::currentDateTime();
    report_.Complete = interruption.isEmpty();
    report_.Firmware = firmware_;
    report_.Result = ResultText(interruption);
    // "годен" takes a complete judged run without a defect; an interrupted one is "не годен" even
    // if no step failed.
    report_.Verdict = Automatic() ? QStringLiteral("без оценки")
                      : interruption.isEmpty() && failed_ == 0 ? QStringLiteral("годен")
                                                               : QStringLiteral("не годен");
    // Every field of the report has to be set by now, since saving renders it. A failed save does
    // not keep the result from the sheet; it only changes the log line.
    saved_ = archive_.Save(report_);
    RecordOnSheet(interruption);
    stage_ = Stage::Ended;

    QString head = report_.Title;
    if (Automatic())
        head += QStringLiteral(" (автоматически)");
    if (!interruption.isEmpty())
        head += QStringLiteral(" прервана (%1)").arg(interruption);
    const QString counts =
        Automatic()
            ? QStringLiteral("показано %1 из %2 шагов").arg(report_.Rows.size()).arg(StepCount())
            : QStringLiteral("%1 из %2 шагов без замечаний").arg(passed_).arg(StepCount());
    const QString file = saved_.Saved ? QStringLiteral("отчёт: ") + saved_.HtmlPath
                                      : QStringLiteral("отчёт не сохранён: ") + saved_.Error;
    outcome_ = head + QStringLiteral(": ") + counts + QStringLiteral(", ") + file;
    emit Log(outcome_);
    emit Changed();
}

void PanelCheck::RecordOnSheet(const QString& interruption) {
    // The order of the tests decides: an automatic run is Unjudged even when cut short, and an
    // interrupted one is Interrupted even with defects, which are still listed.
    const CheckOutcome outcome = Automatic()               ? CheckOutcome::Unjudged
                                 : !interruption.isEmpty() ? CheckOutcome::Interrupted
                                 : failed_ > 0             ? CheckOutcome::Unfit
                                                           : CheckOutcome::Fit;
    QStringList defects;
    for (const ReportRow& row : report_.Rows) {
        if (row.Outcome == RowOutcome::Failed)
            defects << (row.Note.isEmpty() ? row.Step : row.Step + QStringLiteral(": ") + row.Note);
    }
    work_.RecordCheck(address_, outcome, ResultText(interruption), firmware_, defects);
}

// LastSave is left as it was and keeps telling of the archive's own copy.
SavedReport PanelCheck::SaveReportAs(const QString& htmlPath) {
    SavedReport saved = archive_.SaveAs(report_, htmlPath);
    emit Log(saved.Saved ? QStringLiteral("Отчёт сохранён: ") + saved.HtmlPath
                         : QStringLiteral("Отчёт не сохранён: ") + saved.Error);
    return saved;
}

}  // namespace dln7w
