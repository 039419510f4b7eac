#pragma once
// The panel check: the fixed steps sent one after another to one panel, each judged by the
// operator (or, in automatic mode, shown for a while without a verdict), ending in a saved
// report of its steps, the panel's verdict on the bus's sheet, and a line for the log.

#include <chrono>
#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "commissioning/BusWork.h"
#include "commissioning/CheckSteps.h"
#include "commissioning/CommandLine.h"
#include "commissioning/Report.h"
#include "commissioning/ReportArchive.h"

namespace dln7w {

// Thread safety: owner thread only (its timer and the link-lost signal arrive there).
class PanelCheck final : public QObject {
    Q_OBJECT

  public:
    enum class Stage {
        Idle,
        StopLoadTest,  // asks the operator to stop the running load test first
        Step,          // a step's frames are out; waits for a verdict (or the timer)
        Ended,
    };
    enum class Verdict { AsShown, Defect };

    PanelCheck(CommandLine& line, ReportArchive& archive, BusWork& work, QObject* parent = nullptr);

    // Begins a check of the panel at `address` (0..254); with a non-zero `autoInterval`, each
    // step is shown that long without verdicts. The firmware step draws the version expected
    // of that panel (its plan's, else the one the operator typed for all). Returns why it
    // cannot begin, or "".
    QString Start(uint8_t address, std::chrono::milliseconds autoInterval = {});
    // The answer to StopLoadTest: stop it and go on, or give up the check.
    void AnswerStopLoadTest(bool stop);
    // The operator's verdict on the current step; moves on to the next. At the firmware step,
    // "as shown" takes the expected version as the panel's.
    void Judge(Verdict verdict, const QString& note = {});
    // Sends the current step's frames again.
    void Resend();
    // The operator stops: the report keeps what was done and is marked incomplete.
    void Stop();
    // The version the panel showed, as the operator read it.
    void SetFirmwareVersion(const QString& version) { firmware_ = version; }
    // The version the firmware step expects; "" when none is known (then it is typed).
    const QString& ExpectedFirmware() const { return expected_; }

    Stage CurrentStage() const { return stage_; }
    // The panel to check unless the operator picks another: the one the sheet gave its address
    // last and has not checked yet, else the console's target, else 0.
    uint8_t SuggestedAddress() const;
    bool Automatic() const { return autoInterval_.count() > 0; }
    uint8_t Address() const { return address_; }
    int StepIndex() const { return index_; }
    int StepCount() const { return static_cast<int>(steps_.size()); }
    const CheckStep& CurrentStep() const { return steps_.at(static_cast<std::size_t>(index_)); }
    int Passed() const { return passed_; }
    int Failed() const { return failed_; }

    // The last check's report, kept for "Сохранить как…", and how saving it went.
    const Report& LastReport() const { return report_; }
    const SavedReport& LastSave() const { return saved_; }
    // The last check's outcome for the log.
    const QString& OutcomeLine() const { return outcome_; }
    // Writes the last report where the operator chooses (the CSV beside the page) and logs
    // how that went.
    SavedReport SaveReportAs(const QString& htmlPath);

  public slots:
    // The console lost its link: the check ends here, the report is kept and marked incomplete.
    void LinkLost();

  signals:
    // The stage or the step changed.
    void Changed();
    // A line for the console's log.
    void Log(const QString& message);

  private:
    void Begin();
    void SendStep();
    void Record(RowOutcome outcome, const QString& verdict, const QString& note);
    void Next();
    void AutoStep();
    void Finish(const QString& interruption);
    QString ResultText(const QString& interruption) const;
    void RecordOnSheet(const QString& interruption);

    CommandLine& line_;
    ReportArchive& archive_;
    BusWork& work_;
    QTimer timer_;
    std::vector<CheckStep> steps_;
    std::chrono::milliseconds autoInterval_{};
    Stage stage_ = Stage::Idle;
    uint8_t address_ = 0;
    int index_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    QString firmware_;
    QString expected_;
    Report report_;
    SavedReport saved_;
    QString outcome_;
};

}  // namespace dln7w
