#pragma once
// The address assistant: gives the panels of a new bus their addresses one at a time. For each
// panel it sends "new address" to the panel's current address (or to all panels, once the
// operator confirmed that only one is attached), then "show address" to the new address, and
// asks whether the panel shows it. Each panel becomes one row of the session's report.

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "commissioning/CommandLine.h"
#include "commissioning/ExpectedDisplay.h"
#include "commissioning/Report.h"
#include "commissioning/ReportArchive.h"

namespace dln7w {

// Thread safety: owner thread only (the link-lost signal arrives there).
class AddressAssistant final : public QObject {
    Q_OBJECT

  public:
    enum class Stage {
        Entry,            // waits for the next panel's new address
        StopLoadTest,     // asks to stop the running load test first
        ConfirmOnePanel,  // asks whether exactly one panel is attached (broadcast)
        PanelShows,       // frames sent; asks whether the panel shows its new address
        RepeatOrFail,     // it did not: send again, or record the panel as failed
        Ended,
    };

    AddressAssistant(CommandLine& line, ReportArchive& archive, QObject* parent = nullptr);

    // A new session for a bus: no panels yet, no confirmation given, 1 proposed.
    void Begin();
    // The next panel: its new address as typed, and its current address when known (none:
    // every panel hears the command). Returns why it is refused (nothing is sent), or "".
    QString Submit(const QString& newAddress, const std::optional<uint8_t>& currentAddress);
    // The operator's answer to the question of the current stage (Enter: yes, Esc: no).
    // RepeatOrFail: yes sends again, no records the panel as not addressed.
    void Answer(bool yes);
    // The operator is done: the session's report is saved and its line logged.
    void Finish();

    Stage CurrentStage() const { return stage_; }
    // The address the console is connected to, when it is one panel's: that panel's current
    // address, as far as the console knows.
    std::optional<uint8_t> KnownAddress() const;
    // The address proposed for the next panel: the last one given plus one.
    uint8_t ProposedAddress() const { return proposed_; }
    // The panel being addressed: its new address and who receives the command.
    uint8_t PendingAddress() const { return pending_.NewAddress; }
    std::optional<uint8_t> PendingCurrent() const { return pending_.Current; }
    // What the panel should show once it took its new address.
    ExpectedDisplay ExpectedPicture() const;
    int Assigned() const { return assigned_; }
    int PanelCount() const { return static_cast<int>(report_.Rows.size()); }

    const Report& LastReport() const { return report_; }
    const SavedReport& LastSave() const { return saved_; }
    const QString& OutcomeLine() const { return outcome_; }
    // Writes the last report where the operator chooses (the CSV beside the page) and logs
    // how that went.
    SavedReport SaveReportAs(const QString& htmlPath);

  public slots:
    // The console lost its link: the session ends with what was done, marked incomplete.
    void LinkLost();

  signals:
    void Changed();
    // A line for the console's log.
    void Log(const QString& message);
    // A panel the console knew by `from` now answers to `to` (the console may follow it).
    void PanelReaddressed(uint8_t from, uint8_t to);

  private:
    struct Pending {
        uint8_t NewAddress = 0;
        std::optional<uint8_t> Current;
        int Sends = 0;
    };

    void Advance();
    void SendPending();
    void Record(RowOutcome outcome, const QString& verdict);
    void End(const QString& interruption);

    CommandLine& line_;
    ReportArchive& archive_;
    Stage stage_ = Stage::Entry;
    bool onePanelConfirmed_ = false;
    uint8_t proposed_ = 1;
    int assigned_ = 0;
    Pending pending_;
    Report report_;
    SavedReport saved_;
    QString outcome_;
};

}  // namespace dln7w
