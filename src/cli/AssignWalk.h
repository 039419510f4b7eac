#pragma once
// The address assistant walked from a terminal, row by row of the site plan: the prompt to
// attach the next panel alone, its serial number typed or scanned, the confirmation that one
// panel will hear "Новый адрес" (answered by --yes where a fixture guarantees it), the question
// whether the panel shows its new address, and what helps when it does not.

#include <QObject>
#include <QString>

#include "cli/CommandRun.h"
#include "cli/KeyInput.h"
#include "cli/TerminalKeys.h"
#include "commissioning/AddressAssistant.h"

namespace dln7w::cli {

// Thread safety: the thread that runs the event loop.
class AssignWalk final : public QObject {
  public:
    AssignWalk(CommandRun& run, AddressAssistant& assistant, TerminalKeys& keys);

    // Asks the first question (or ends at once when the plan has no row left).
    void Start();
    // Esc was pressed: the operator stopped before the plan's end.
    bool Stopped() const { return stopped_; }
    // Rows passed over because their address or serial number is another panel's.
    int Refused() const { return refused_; }

  private:
    void Take(const Key& key);
    void TakeSerial(const Key& key);
    void TakeAnswer(const Key& key);
    void TakeHelp(const Key& key);
    void Submit(const QString& serial);
    void Stop();
    // Tells what the operator is asked now; answers what options answer.
    void Show();
    void AskSerial();
    void Line(const QString& text);

    CommandRun& run_;
    AddressAssistant& assistant_;
    LineEditor serial_;
    bool stopped_ = false;
    int refused_ = 0;
};

}  // namespace dln7w::cli
