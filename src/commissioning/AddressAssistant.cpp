/*
 * Runs an addressing session as a state machine driven by the operator's input and answers. Submit
 * checks an address and leaves it in pending_; Advance then asks what must be settled first or
 * sends the frames, and Answer moves on from each question. Once frames have gone out, the panel
 * ends up as one report row through Record, whether confirmed, failed or unanswered. Finish and
 * LinkLost both lead to End, which saves the report, and Changed tells listeners to read the state
 * again.
 */
#include "commissioning/AddressAssistant.h"

#include <algorithm>

#include "commissioning/AddressText.h"
#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

QString RecipientText(std::optional<uint8_t> current) {
    return current ? AddressListText(*current) : QStringLiteral("все табло (FF)");
}

}  // namespace

AddressAssistant::AddressAssistant(CommandLine& line, ReportArchive& archive, QObject* parent)
    : QObject(parent), line_(line), archive_(archive) {
    Begin();
}

// Replaces the running session without saving its report, so Finish has to come first if its rows
// matter.
void AddressAssistant::Begin() {
    stage_ = Stage::Entry;
    onePanelConfirmed_ = false;
    proposed_ = 1;
    assigned_ = 0;
    pending_ = Pending{};
    report_ = Report{};
    report_.Kind = ReportKind::Addressing;
    report_.Title = QStringLiteral("Назначение адресов");
    report_.Started = QDateTime::currentDateTime();
    report_.Operator = QString::fromStdString(LoginName());
    report_.Port = line_.PortName();
    saved_ = SavedReport{};
    outcome_.clear();
    emit Changed();
}

// An empty result means the input was accepted, not that frames were sent: a question may have to
// be answered first.
QString AddressAssistant::Submit(const QString& newAddress,
                                 const std::optional<uint8_t>& currentAddress) {
    if (stage_ == Stage::Ended)
        return QStringLiteral("Назначение адресов завершено");
    if (stage_ != Stage::Entry)
        return QStringLiteral("Сначала ответьте на вопрос о текущем табло");
    if (!line_.Connected())
        return QStringLiteral("Нет подключения к шине");
    const NewAddressInput input = ParseNewAddress(newAddress);
    if (!input.Address)
        return input.Refusal;
    pending_ = Pending{*input.Address, currentAddress, 0};
    // The broadcast address given as the current one counts as unknown; otherwise it would slip
    // past the one-panel question in Advance.
    if (pending_.Current == BroadcastAddress)
        pending_.Current.reset();
    Advance();
    return QString();
}

// Runs again after each yes to a preliminary question, so the questions chain: with a load test
// running and no current address, the stages are StopLoadTest, ConfirmOnePanel, then PanelShows.
void AddressAssistant::Advance() {
    if (line_.LoadTestRunning()) {
        stage_ = Stage::StopLoadTest;
    } else if (!pending_.Current && !onePanelConfirmed_) {
        stage_ = Stage::ConfirmOnePanel;
    } else {
        SendPending();
        stage_ = Stage::PanelShows;
    }
    emit Changed();
}

// The order matters, as the second frame goes to the address the first one assigns. For new
// address 5 and no current one, "set 5" goes to all panels and "show" to 5. On a repeat, a panel
// that already took 5 is still reached by the second frame.
void AddressAssistant::SendPending() {
    line_.Send(CmdSetAddress, pending_.NewAddress, pending_.Current.value_or(BroadcastAddress));
    line_.Send(CmdShowAddress, 0, pending_.NewAddress);
    ++pending_.Sends;
}

void AddressAssistant::Answer(bool yes) {
    switch (stage_) {
        case Stage::StopLoadTest:
        case Stage::ConfirmOnePanel:
            // No row is recorded, since no frame has gone out for this panel. A load test stopped
            // by an earlier yes stays stopped.
            if (!yes) {
                stage_ = Stage::Entry;  // nothing was sent
                emit Changed();
                return;
            }
            if (stage_ == Stage::StopLoadTest)
                line_.StopLoadTest();
            else
                onePanelConfirmed_ = true;  // for the rest of this bus
            Advance();
            return;
        case Stage::PanelShows:
            if (!yes) {
                stage_ = Stage::RepeatOrFail;
                emit Changed();
                return;
            }
            Record(RowOutcome::Passed, QStringLiteral("назначен"));
            ++assigned_;
            // The sum is an int, so it cannot wrap before the cap: 7 leads to 8, while the largest
            // address is proposed again.
            proposed_ =
                static_cast<uint8_t>(std::min(pending_.NewAddress + 1, LargestPanelAddress));
            emit Log(QStringLiteral("Назначение адресов: табло получило адрес %1")
                         .arg(AddressListText(pending_.NewAddress)));
            // Needs a known old address that differs from the new one; after a broadcast there is
            // no old address to report. Listeners called directly still see stage PanelShows here,
            // with the row already recorded.
            if (pending_.Current && *pending_.Current != pending_.NewAddress)
                emit PanelReaddressed(*pending_.Current, pending_.NewAddress);
            break;
        case Stage::RepeatOrFail:
            if (yes) {
                SendPending();
                stage_ = Stage::PanelShows;
                emit Changed();
                return;
            }
            // proposed_ is left alone, so a failed panel does not use up a number.
            Record(RowOutcome::Failed, QStringLiteral("не назначен"));
            break;
        case Stage::Entry:
        case Stage::Ended:
            return;
    }
    stage_ = Stage::Entry;
    emit Changed();
}

void AddressAssistant::Record(RowOutcome outcome, const QString& verdict) {
    // Taken before the row is added, so the first panel is 1. Failed and unjudged panels are
    // numbered too.
    const int number = static_cast<int>(report_.Rows.size()) + 1;
    report_.Rows.push_back({QDateTime::currentDateTime(), AddressListText(pending_.NewAddress),
                            QStringLiteral("Табло %1, получатель: %2")
                                .arg(number)
                                .arg(RecipientText(pending_.Current)),
                            ExpectedPicture().Text, outcome, verdict,
                            pending_.Sends > 1
                                ? QStringLiteral("отправлено %1 раза").arg(pending_.Sends)
                                : QString()});
}

std::optional<uint8_t> AddressAssistant::KnownAddress() const {
    const uint8_t target = line_.TargetAddress();
    return target == BroadcastAddress ? std::nullopt : std::optional<uint8_t>(target);
}

ExpectedDisplay AddressAssistant::ExpectedPicture() const {
    // How the panel writes its address is its own: the picture is a hint.
    return {NumberSegments(pending_.NewAddress), LitColour::Any,
            QStringLiteral("показывает адрес %1").arg(AddressDecimalText(pending_.NewAddress)),
            false};
}

// A panel whose frames were sent but not judged still gets its row, which has to be added before
// End counts them. Finishing at an earlier question adds none and counts as complete. On an ended
// session the call does nothing.
void AddressAssistant::Finish() {
    const bool unanswered = stage_ == Stage::PanelShows || stage_ == Stage::RepeatOrFail;
    if (unanswered)
        Record(RowOutcome::Unjudged, QStringLiteral("не подтверждён"));
    if (stage_ != Stage::Ended)
        End(unanswered ? QStringLiteral("завершено до ответа") : QString());
}

void AddressAssistant::LinkLost() {
    if (stage_ == Stage::Ended)
        return;
    if (stage_ == Stage::PanelShows || stage_ == Stage::RepeatOrFail)
        Record(RowOutcome::Unjudged, QStringLiteral("не подтверждён"));
    // The reason is passed even when no panel was pending, so a report with rows is marked
    // incomplete.
    End(QStringLiteral("потеряна связь"));
}

void AddressAssistant::End(const QString& interruption) {
    stage_ = Stage::Ended;
    // outcome_ stays empty in this case, which the dialog uses to choose its closing text.
    if (report_.Rows.empty()) {
        emit Changed();
        return;  // nothing was sent: nothing to report
    }
    QStringList given;
    for (const ReportRow& row : report_.Rows) {
        if (row.Outcome == RowOutcome::Passed)
            given << row.Address;
    }
    report_.Ended = QDateTime::currentDateTime();
    report_.Complete = interruption.isEmpty();
    report_.Address = given.isEmpty() ? QStringLiteral("—") : given.join(QStringLiteral(", "));
    // The total counts rows, not distinct panels: two confirmed and one failed give "2 из 3", and
    // a panel submitted again after a failure counts once more.
    report_.Result = QStringLiteral("назначено %1 из %2 табло").arg(assigned_).arg(PanelCount());
    if (!interruption.isEmpty())
        report_.Result += QStringLiteral("; работа прервана: ") + interruption;
    // Saved after the summary fields are filled in, since they are part of the report. A failure
    // is kept in saved_ and shown in the outcome line.
    saved_ = archive_.Save(report_);

    QString head = report_.Title;
    if (!interruption.isEmpty())
        head += QStringLiteral(" прервано (%1)").arg(interruption);
    const QString file = saved_.Saved ? QStringLiteral("отчёт: ") + saved_.HtmlPath
                                      : QStringLiteral("отчёт не сохранён: ") + saved_.Error;
    outcome_ = head +
               QStringLiteral(": назначено %1 из %2 табло, ").arg(assigned_).arg(PanelCount()) +
               file;
    emit Log(outcome_);
    emit Changed();
}

// saved_ and outcome_ keep the result of the automatic save, so LastSave does not reflect this
// copy.
SavedReport AddressAssistant::SaveReportAs(const QString& htmlPath) {
    SavedReport saved = archive_.SaveAs(report_, htmlPath);
    emit Log(saved.Saved ? QStringLiteral("Отчёт сохранён: ") + saved.HtmlPath
                         : QStringLiteral("Отчёт не сохранён: ") + saved.Error);
    return saved;
}

}  // namespace dln7w
