/*
 * Turns key presses into answers for the address assistant and prints what it asks next. The
 * assistant's stage decides everything: Take picks a handler by it, the handler passes the answer
 * on, and Show prints the question of the stage reached. Show can also answer by itself under
 * --yes, or finish the walk when no planned row is left. The assistant must have begun before
 * Start is called.
 */
#include "cli/AssignWalk.h"

#include <array>

#include "cli/CheckView.h"

namespace dln7w::cli {

namespace {

using Stage = AddressAssistant::Stage;
using Help = AddressAssistant::Help;

// As the dialog offers them, the first one on Enter.
constexpr std::array<Help, 4> Helps{Help::ShowAgain, Help::ShowAll, Help::SendAgain, Help::GiveUp};
// As long as the dialog's field: no serial number is longer.
constexpr qsizetype MaxSerialCharacters = 64;

// N, or "т" in the same place on a Russian layout; Backspace is no answer here.
bool IsNo(const Key& key) {
    // Borrows the check's key map, where the same key marks a defect. The test of the kind drops
    // keys that map to Defect without being characters.
    return key.Kind == KeyKind::Character && ActionOf(key) == KeyAction::Defect;
}

}  // namespace

// The run and the assistant are kept by reference and must outlive the walk. Qt drops the key
// connection when either end is destroyed.
AssignWalk::AssignWalk(CommandRun& run, AddressAssistant& assistant, TerminalKeys& keys)
    : run_(run), assistant_(assistant), serial_(MaxSerialCharacters) {
    connect(&keys, &TerminalKeys::KeyPressed, this, &AssignWalk::Take);
}

void AssignWalk::Start() {
    Show();
}

void AssignWalk::Line(const QString& text) {
    // What the assistant logged comes first: it happened before this is asked.
    run_.Session().FlushLog();
    run_.Out().Line(text);
}

void AssignWalk::Take(const Key& key) {
    // stopped_ is tested besides the stage, so keys typed after Esc do nothing whatever stage
    // Finish leaves behind.
    if (stopped_ || assistant_.CurrentStage() == Stage::Ended)
        return;
    switch (assistant_.CurrentStage()) {
        case Stage::Entry:
            TakeSerial(key);
            return;
        case Stage::NotConfirmed:
            TakeHelp(key);
            return;
        case Stage::StopLoadTest:
        case Stage::ConfirmOnePanel:
        case Stage::PanelShows:
            TakeAnswer(key);
            return;
        case Stage::Ended:
            return;
    }
}

void AssignWalk::TakeSerial(const Key& key) {
    // Take both edits the line and returns what to echo, so it has to run before the state is
    // read.
    run_.Out().Raw(serial_.Take(key));
    switch (serial_.CurrentState()) {
        case LineEditor::State::Editing:
            return;
        // Esc in the serial number stops the whole walk, not just this row.
        case LineEditor::State::Cancelled:
            Stop();
            return;
        case LineEditor::State::Done:
            // An empty number is passed on too; refusing it is left to the assistant.
            Submit(serial_.Text().trimmed());
            return;
    }
}

void AssignWalk::TakeAnswer(const Key& key) {
    if (key.Kind == KeyKind::Escape) {
        Stop();
        return;
    }
    if (key.Kind != KeyKind::Enter && !IsNo(key))
        return;
    // Only Enter and N get past the test above, so anything but Enter here means no.
    assistant_.Answer(key.Kind == KeyKind::Enter);
    Show();
}

void AssignWalk::TakeHelp(const Key& key) {
    if (key.Kind == KeyKind::Escape) {
        Stop();
        return;
    }
    std::size_t choice = 0;  // Enter: the first
    // With four choices the keys 1 to 4 count: 3 gives index 2, SendAgain, while 5 is ignored like
    // other stray keys.
    if (key.Kind == KeyKind::Character && key.Char >= U'1' && key.Char < U'1' + Helps.size())
        choice = key.Char - U'1';
    else if (key.Kind != KeyKind::Enter)
        return;
    assistant_.Choose(Helps[choice]);
    Show();
}

void AssignWalk::Submit(const QString& serial) {
    // The plan gives the address.
    QString refusal = assistant_.Submit(serial, QString());
    if (!refusal.isEmpty() && assistant_.RefusalOverridable()) {
        if (run_.Options().AllowReuse) {
            Line(refusal + QStringLiteral(": всё равно назначается (--allow-reuse)."));
            // The second answer replaces the first refusal; if the assistant still refuses, the
            // text is printed below and the number is asked again.
            refusal = assistant_.Submit(serial, QString(), AddressAssistant::Reuse::Allowed);
        } else {
            Line(refusal + QStringLiteral(" (--allow-reuse). Эта позиция пропущена."));
            ++refused_;
            // Moves past this row, so that Show asks for the next one or finishes the plan.
            assistant_.SkipPlanned();
            Show();
            return;
        }
    }
    if (!refusal.isEmpty()) {
        Line(refusal);
        // The row stays the same, so only the number is asked again, without repeating the
        // question.
        AskSerial();
        return;
    }
    Show();
}

void AssignWalk::Stop() {
    // Tells a walk cut short by Esc from one that ran out of rows, which calls Finish from Show
    // and leaves this false.
    stopped_ = true;
    assistant_.Finish();
}

void AssignWalk::AskSerial() {
    // A finished editor still holds its old text and state, so each request starts a new one.
    serial_ = LineEditor(MaxSerialCharacters);
    // Raw does not go through Line, so the log has to be flushed here as well.
    run_.Session().FlushLog();
    run_.Out().Raw("Серийный номер: ");
}

void AssignWalk::Show() {
    const QString keys = QStringLiteral("  [Enter — да, N — нет, Esc — остановить]");
    switch (assistant_.CurrentStage()) {
        case Stage::Entry:
            if (!assistant_.PlannedPanel()) {
                assistant_.Finish();  // the plan is done
                return;
            }
            Line(QString());
            Line(assistant_.Question());
            AskSerial();
            return;
        case Stage::ConfirmOnePanel:
            if (run_.Options().Yes) {
                // The call to Show below relies on this answer moving the assistant to another
                // stage; otherwise it would recurse without end.
                assistant_.AnswerByFixture();
                Show();
                return;
            }
            Line(assistant_.Question() + keys);
            return;
        // Not covered by --yes: this question waits for a key even then.
        case Stage::StopLoadTest:
            Line(assistant_.Question() + keys);
            return;
        case Stage::PanelShows:
            PrintFace(run_.Out(), assistant_.ExpectedPicture());
            Line(assistant_.Question() + keys);
            return;
        case Stage::NotConfirmed:
            Line(assistant_.Question());
            // The numbers shown are index plus one, which TakeHelp undoes; both read the order
            // from Helps.
            for (std::size_t i = 0; i < Helps.size(); ++i) {
                Line(QStringLiteral("  %1 — %2%3")
                         .arg(i + 1)
                         .arg(assistant_.HelpText(Helps[i]),
                              i == 0 ? QStringLiteral(" (Enter)") : QString()));
            }
            Line(QStringLiteral("  Esc — остановить"));
            return;
        case Stage::Ended:
            return;
    }
}

}  // namespace dln7w::cli
