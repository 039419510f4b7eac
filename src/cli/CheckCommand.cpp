#include <QObject>

#include <algorithm>
#include <utility>

#include "cli/CheckView.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/SheetChoice.h"
#include "cli/TerminalKeys.h"
#include "commissioning/Commissioning.h"
#include "texts/CheckTexts.h"

namespace dln7w::cli {

namespace {

// The keys of a check in a terminal: verdicts, a note or the firmware version typed in a
// line of their own, a step sent again, the check stopped.
class CheckKeys final : public QObject {
  public:
    CheckKeys(PanelCheck& check, CheckView& view, TerminalKeys& keys) : check_(check), view_(view) {
        connect(&keys, &TerminalKeys::KeyPressed, this, &CheckKeys::Take);
    }

  private:
    enum class Asking { Nothing, Firmware, Note };

    void Take(const Key& key) {
        if (check_.CurrentStage() != PanelCheck::Stage::Step)
            return;
        if (asking_ != Asking::Nothing) {
            TakeLine(key);
            return;
        }
        switch (ActionOf(key)) {
            case KeyAction::Accept:
                Judge(PanelCheck::Verdict::AsShown);
                break;
            case KeyAction::Defect:
                Judge(PanelCheck::Verdict::Defect);
                break;
            case KeyAction::Repeat:
                check_.Resend();
                break;
            case KeyAction::Stop:
                check_.Stop();
                break;
            case KeyAction::None:
                break;
        }
    }

    // The version first where the step shows it and none is expected, then a defect's note.
    void Judge(PanelCheck::Verdict verdict) {
        if (check_.Automatic())
            return;
        verdict_ = verdict;
        note_.clear();
        if (check_.CurrentStep().ShowsFirmware && check_.ExpectedFirmware().isEmpty()) {
            Ask(Asking::Firmware, FirmwarePrompt());
            return;
        }
        AskNoteOrJudge();
    }

    void AskNoteOrJudge() {
        if (verdict_ == PanelCheck::Verdict::Defect) {
            Ask(Asking::Note, DefectNotePrompt());
            return;
        }
        asking_ = Asking::Nothing;
        check_.Judge(verdict_, note_);
    }

    void Ask(Asking what, const std::string& prompt) {
        asking_ = what;
        editor_ = LineEditor();
        view_.Prompt(prompt);
    }

    void TakeLine(const Key& key) {
        view_.Echo(editor_.Take(key));
        if (editor_.CurrentState() == LineEditor::State::Editing)
            return;
        const Asking was = std::exchange(asking_, Asking::Nothing);
        // Esc gives up the answer and the verdict with it: the step waits again.
        if (editor_.CurrentState() == LineEditor::State::Cancelled)
            return;
        if (was == Asking::Firmware) {
            check_.SetFirmwareVersion(editor_.Text().trimmed());
            AskNoteOrJudge();
            return;
        }
        note_ = editor_.Text().trimmed();
        check_.Judge(verdict_, note_);
    }

    PanelCheck& check_;
    CheckView& view_;
    Asking asking_ = Asking::Nothing;
    LineEditor editor_;
    PanelCheck::Verdict verdict_ = PanelCheck::Verdict::AsShown;
    QString note_;
};

// The check lands on the newest sheet of the port that has a panel at its address (given it,
// or planned for it); on a new sheet of the bus when none has.
bool TakeUpCheckSheet(CommandRun& run) {
    const int address = run.Options().Address;
    BusWork& work = run.Session().CommissioningJobs().Work();
    const QString port = run.Session().PortName();
    const QString error = TakeUpSheet(work, run.Options(), port, [address](const BusSheet& s) {
        return std::any_of(s.Panels.begin(), s.Panels.end(), [address](const SheetPanel& p) {
            return p.Address == address &&
                   (p.Addressed != Addressing::None || !p.Position.isEmpty());
        });
    });
    run.Session().FlushLog();
    if (!error.isEmpty()) {
        run.Out().Error(QStringLiteral("dln7w check: ") + error);
        return false;
    }
    work.Begin(port);
    return true;
}

int StatusOfCheck(const PanelCheck& check, const BusWork& work) {
    if (!check.LastSave().Saved || !work.LastSave().Saved)
        return ExitReportNotSaved;
    if (!check.LastReport().Complete || check.Failed() > 0)
        return ExitFailedVerdict;
    return ExitSuccess;
}

}  // namespace

int CheckPanel(CommandRun& run) {
    const CliOptions& options = run.Options();
    ConsoleSession& session = run.Session();
    const bool automatic = options.AutoStep.count() > 0;
    TerminalKeys keys;
    if (!keys.Active() && !automatic) {
        run.Out().Error(QStringLiteral(
            "dln7w check: оценки вводятся с клавиатуры, а стандартный ввод — не терминал; "
            "без терминала — только с --auto"));
        return ExitUsage;
    }
    Commissioning& jobs = session.CommissioningJobs();
    if (const QString error = CheckNamedSheet(jobs.Archive(), options); !error.isEmpty()) {
        run.Out().Error(QStringLiteral("dln7w check: ") + error);
        return ExitUsage;
    }
    run.PrintRows(CommandRun::Rows::MessagesOnly);
    if (!run.Connect(static_cast<uint8_t>(options.Address)))
        return ExitPortUnavailable;
    if (!TakeUpCheckSheet(run)) {
        run.Close();
        return ExitUsage;
    }
    PanelCheck& check = jobs.Check();
    // As the dialog's "Ожидаемая прошивка": the plan's version of a panel still comes first.
    if (!options.Firmware.isEmpty())
        jobs.Work().SetExpectedFirmware(options.Firmware);
    CheckView view(check, run.Out());
    CheckKeys answers(check, view, keys);
    QObject::connect(&check, &PanelCheck::Changed, &view, &CheckView::Refresh);
    view.Introduce();
    const QString refusal = check.Start(static_cast<uint8_t>(options.Address), options.AutoStep);
    if (!refusal.isEmpty()) {
        run.Out().Error(refusal);
        run.Close();
        return ExitFailedVerdict;
    }
    const CommandRun::End end = run.Wait(
        [&check] { return check.CurrentStage() == PanelCheck::Stage::Ended; }, std::nullopt);
    // Cut short: the report keeps what was done, marked incomplete, and so does the sheet
    // when the program was stopped.
    if (end == CommandRun::End::LinkLost) {
        check.LinkLost();
    } else if (end != CommandRun::End::Done) {
        check.Stop();
        jobs.Work().Interrupted(run.InterruptionText(end));
    }
    run.Session().FlushLog();
    run.Out().Line(SheetSavedText(jobs.Work()));
    run.Close();
    if (end != CommandRun::End::Done)
        return run.StatusOf(end);
    return StatusOfCheck(check, jobs.Work());
}

}  // namespace dln7w::cli
