#pragma once
// The address assistant: gives the panels of a bus their addresses one at a time, each to a
// panel freshly attached on its own, as the site plan lists them or as the operator types
// them. For each panel it sends "Новый адрес" to the address new panels come with (or to all
// panels) once the operator confirmed that only one such panel is attached, then "Вывести
// адрес" to the new address, and asks whether the panel shows it. No address is given twice
// on a bus unless the operator insists, and every panel's outcome lands on the bus's sheet.
//
// A front end walks it stage by stage: it shows Question() (and at Entry the plan's next
// panel), and answers with Submit, Answer or Choose; everything it must know is here.

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "commissioning/BusWork.h"
#include "commissioning/CommandLine.h"
#include "commissioning/ExpectedDisplay.h"

namespace dln7w {

// Thread safety: owner thread only (the link-lost call arrives there).
class AddressAssistant final : public QObject {
    Q_OBJECT

  public:
    enum class Stage {
        Entry,            // waits for the next panel: its serial number and new address
        StopLoadTest,     // asks to stop the running load test first
        ConfirmOnePanel,  // asks whether exactly one panel will hear "Новый адрес"
        PanelShows,       // frames sent; asks whether the panel shows its new address
        NotConfirmed,     // it did not: what helps next (Choose)
        Ended,
    };
    // What the operator may do when the panel did not show its new address.
    enum class Help {
        ShowAgain,  // "Вывести адрес" to the new address again
        ShowAll,    // "Вывести адрес" to every panel, so each shows its own
        SendAgain,  // "Новый адрес" once more (asked to confirm again)
        GiveUp,     // the panel stays "не подтверждён"; on to the next
    };
    // Whether an address (or serial number) another panel of the bus has may be given.
    enum class Reuse { Refused, Allowed };

    AddressAssistant(CommandLine& line, BusWork& work, QObject* parent = nullptr);

    // Work on the bus begins (or goes on with its sheet): nothing asked yet.
    void Begin();
    // The next panel, attached alone: its serial number as typed or scanned (may be empty when
    // the plan does not know it) and its new address in decimal (with a plan, the planned
    // panel's). Returns why it is refused (nothing is sent), or "". An address or a serial
    // number another panel has is refused unless `reuse` allows it; then that is recorded.
    QString Submit(const QString& serial, const QString& newAddress, Reuse reuse = Reuse::Refused);
    // Whether the last refusal may be overridden with Reuse::Allowed.
    bool RefusalOverridable() const { return overridable_; }
    // The operator's answer to StopLoadTest, ConfirmOnePanel or PanelShows (Enter: yes).
    void Answer(bool yes);
    // ConfirmOnePanel answered yes by a guarantee the operator gave for the whole run (a
    // fixture that holds one panel at a time); the panel's row says so.
    void AnswerByFixture();
    // The operator's choice at NotConfirmed.
    void Choose(Help help);
    // Passes over the plan's next panel for now (it stays on the sheet as it is).
    void SkipPlanned();
    // The operator is done: the sheet is saved and its line logged.
    void Finish();

    Stage CurrentStage() const { return stage_; }
    // What the operator is asked (or, at Entry, told to do) now.
    QString Question() const;
    // A choice at NotConfirmed in words: "Вывести адрес 12 ещё раз".
    QString HelpText(Help help) const;
    // The plan's panel to address next (an index of the sheet), if a plan has one left.
    std::optional<std::size_t> PlannedPanel() const;
    // The address proposed for the next panel: the planned one, else the next free one after
    // the last given.
    uint8_t ProposedAddress() const;
    // Where "Новый адрес" goes: the address new panels come with; nothing: every panel.
    std::optional<uint8_t> Source() const { return work_.FactoryAddress(); }
    // The panel being addressed: its new address and its row on the sheet.
    uint8_t PendingAddress() const { return pending_.NewAddress; }
    std::optional<std::size_t> PendingPanel() const { return pending_.Panel; }
    // What the panel should show once it took its new address.
    ExpectedDisplay ExpectedPicture() const;
    // Panels that took their address, and panels sent one, since Begin.
    int Assigned() const { return assigned_; }
    int Handled() const { return handled_; }
    const QString& OutcomeLine() const { return outcome_; }

    // The console lost its link: the work ends with what was done; a panel left unanswered
    // stays "не подтверждён" and the sheet says the work was interrupted.
    void LinkLost();
    // The work is cut short from outside (the program is stopped): it ends with what was
    // done, and the sheet says why it is incomplete.
    void Interrupt(const QString& reason);

  signals:
    void Changed();
    // A line for the console's log.
    void Log(const QString& message);
    // A panel the console knew by `from` now answers to `to` (the console may follow it).
    void PanelReaddressed(uint8_t from, uint8_t to);

  private:
    struct Pending {
        uint8_t NewAddress = 0;
        QString Serial;
        std::optional<std::size_t> Panel;  // its sheet row, once known
        std::optional<uint8_t> Source;
        QString Reused;        // who had the address (or serial) too
        bool Resend = false;   // a confirmation asked for "Новый адрес" once more
        bool Fixture = false;  // ConfirmOnePanel answered by the fixture's guarantee
    };

    QString Refuse(const QString& why, bool overridable);
    QString CheckSerial(const QString& serial, std::optional<std::size_t> planned) const;
    void Advance();
    void SendPending();
    void Confirmed();
    QString PanelText() const;
    void End(const QString& interruption);
    void SetStage(Stage stage);

    CommandLine& line_;
    BusWork& work_;
    Stage stage_ = Stage::Ended;
    Pending pending_;
    int lastGiven_ = 0;  // the last address given, for the next proposal
    int assigned_ = 0;
    int handled_ = 0;
    bool overridable_ = false;
    QString outcome_;
};

}  // namespace dln7w
