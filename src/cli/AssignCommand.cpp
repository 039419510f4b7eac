/*
 * Runs the assign command: a site plan is checked, a sheet is taken up, the plan is merged into
 * it, and an operator at a terminal is walked through the panels. Refusals that need no bus (the
 * plan, a named sheet, a missing terminal) come before the connection and end in ExitUsage. Once
 * connected, each way out closes the run. The walk, the wait and the closing steps share the
 * session's address assistant, whose stage tells when the work has ended. The exit status of an
 * uninterrupted run is judged from the sheet and its last save.
 */
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "cli/AssignWalk.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/SheetChoice.h"
#include "cli/TerminalKeys.h"
#include "commissioning/Commissioning.h"
#include "commissioning/SitePlan.h"
#include "protocol/CommandFrame.h"

namespace dln7w::cli {

namespace {

// The plan file and its rows, read and checked before anything is sent.
struct PlanFile {
    // Kept beside the parsed rows because PrepareSheet imports these bytes: what is merged is what
    // was checked, even if the file changes meanwhile.
    QByteArray Bytes;
    SitePlan Plan;
};

// Nothing when the plan is refused (told).
std::optional<PlanFile> CheckedPlan(const CliOptions& options, Output& out) {
    QString error;
    std::optional<QByteArray> bytes = ReadPlanFile(options.PlanFile, error);
    if (!bytes) {
        out.Error(
            QStringLiteral("dln7w assign: план %1 не прочитан: %2").arg(options.PlanFile, error));
        return std::nullopt;
    }
    SitePlan plan = ReadSitePlan(*bytes, options.FactoryAddress);
    if (!plan.Refusals.isEmpty()) {
        out.Error(QStringLiteral("dln7w assign: план %1 не принят, ничего не отправлено. "
                                 "Исправьте строки и запустите снова:")
                      .arg(options.PlanFile));
        // Every refusal is printed, so the operator can correct the whole file in one pass.
        for (const QString& refusal : plan.Refusals) out.Error(QStringLiteral("  ") + refusal);
        return std::nullopt;
    }
    return PlanFile{std::move(*bytes), std::move(plan)};
}

// A saved sheet is this plan's when it has a position of the plan.
std::function<bool(const BusSheet&)> SheetOfPlan(const SitePlan& plan) {
    QSet<QString> positions;
    for (const PlanRow& row : plan.Rows) positions.insert(row.Position);
    // The set is captured by value because the returned function outlives this call. One shared
    // position is enough for a match.
    return [positions](const BusSheet& sheet) {
        return std::any_of(sheet.Panels.begin(), sheet.Panels.end(),
                           [&](const SheetPanel& p) { return positions.contains(p.Position); });
    };
}

// Every position of the plan is confirmed on the sheet.
bool PlanDone(const SitePlan& plan, const BusSheet& sheet) {
    // With rows A1 and A2 and only A1 confirmed, the second row finds no panel and the result is
    // false. A plan without rows counts as done.
    return std::all_of(plan.Rows.begin(), plan.Rows.end(), [&](const PlanRow& row) {
        return std::any_of(sheet.Panels.begin(), sheet.Panels.end(), [&](const SheetPanel& p) {
            return p.Position == row.Position && p.Addressed == Addressing::Confirmed;
        });
    });
}

// The sheet taken up and the plan merged into it; false when either failed (told).
bool PrepareSheet(CommandRun& run, const PlanFile& plan) {
    const CliOptions& options = run.Options();
    BusWork& work = run.Session().CommissioningJobs().Work();
    // ImportPlan is not passed the factory address, so the work is told it beforehand.
    work.SetFactoryAddress(options.FactoryAddress);
    QString problem = TakeUpSheet(work, options, run.Session().PortName(), SheetOfPlan(plan.Plan));
    // The plan is imported only onto a sheet that was taken up. Its problems are joined into one
    // text, so a single test for an empty string covers both steps.
    if (problem.isEmpty())
        problem = work.ImportPlan(plan.Bytes, QFileInfo(options.PlanFile).fileName()).join(u'\n');
    run.Session().FlushLog();
    if (!problem.isEmpty())
        run.Out().Error(QStringLiteral("dln7w assign: ") + problem);
    return problem.isEmpty();
}

// A failed save outranks the verdict: even a fully confirmed plan gives ExitReportNotSaved when
// its sheet was not written.
int StatusOfAssign(const SitePlan& plan, const BusWork& work) {
    if (!work.LastSave().Saved)
        return ExitReportNotSaved;
    return PlanDone(plan, work.Sheet()) ? ExitSuccess : ExitFailedVerdict;
}

void TellSheet(CommandRun& run, const SitePlan& plan) {
    const BusWork& work = run.Session().CommissioningJobs().Work();
    int done = 0;
    // The condition groups as (has a position and is confirmed) ? 1 : 0, so a confirmed panel
    // without a position adds nothing.
    for (const SheetPanel& p : work.Sheet().Panels)
        done += !p.Position.isEmpty() && p.Addressed == Addressing::Confirmed ? 1 : 0;
    run.Out().Line(QStringLiteral("Позиций в плане: %1, назначено: %2; %3")
                       .arg(plan.Rows.size())
                       .arg(done)
                       .arg(SheetSavedText(work)));
}

}  // namespace

int AssignAddresses(CommandRun& run) {
    const CliOptions& options = run.Options();
    Commissioning& jobs = run.Session().CommissioningJobs();
    const std::optional<PlanFile> plan = CheckedPlan(options, run.Out());
    if (!plan)
        return ExitUsage;
    if (const QString error = CheckNamedSheet(jobs.Archive(), options); !error.isEmpty()) {
        run.Out().Error(QStringLiteral("dln7w assign: ") + error);
        return ExitUsage;
    }
    // Declared before the walk, which listens to it, and so destroyed after it.
    TerminalKeys keys;
    if (!keys.Active()) {
        run.Out().Error(QStringLiteral(
            "dln7w assign: табло подключают по одному и их адреса подтверждают с клавиатуры, а "
            "стандартный ввод — не терминал; этого не заменяет ни один параметр (--yes "
            "отвечает только на вопрос, одно ли табло на шине)"));
        return ExitUsage;
    }
    run.PrintRows(CommandRun::Rows::MessagesOnly);
    // Every panel targeted: the session follows no panel the assistant readdresses.
    if (!run.Connect(BroadcastAddress))
        return ExitPortUnavailable;
    if (!PrepareSheet(run, *plan)) {
        run.Close();
        return ExitUsage;
    }
    AddressAssistant& assistant = jobs.Addresses();
    // This only puts the reason on record; the question itself is answered in AssignWalk::Show.
    if (options.Yes) {
        run.Session().AddLog(QStringLiteral(
            "Назначение адресов: одно табло на шине гарантирует приспособление (--yes), перед "
            "«Новый адрес» это не спрашивается"));
    }
    // Begin comes before the walk starts, because Start reads the assistant's stage to choose the
    // first question.
    assistant.Begin();
    AssignWalk walk(run, assistant, keys);
    walk.Start();
    const CommandRun::End end = run.Wait(
        [&assistant] { return assistant.CurrentStage() == AddressAssistant::Stage::Ended; },
        std::nullopt);
    // Cut short: the sheet keeps what was done and says why it is incomplete.
    if (end != CommandRun::End::Done)
        assistant.Interrupt(run.InterruptionText(end));
    // Flushed after a possible Interrupt, so that its messages come out ahead of the summary.
    run.Session().FlushLog();
    TellSheet(run, plan->Plan);
    run.Close();
    if (end != CommandRun::End::Done)
        return run.StatusOf(end);
    // A walk stopped with Esc also gets here, and rows it left unconfirmed give ExitFailedVerdict
    // if the sheet was saved.
    return StatusOfAssign(plan->Plan, jobs.Work());
}

}  // namespace dln7w::cli
