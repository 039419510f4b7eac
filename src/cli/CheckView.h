#pragma once
// The panel check on a terminal: each step as it comes, with the face the panel should show
// drawn as the virtual panel draws it, and the prompts for a typed answer.

#include <string>

#include <QObject>

#include "cli/Output.h"
#include "commissioning/ExpectedDisplay.h"
#include "commissioning/PanelCheck.h"

namespace dln7w::cli {

// What the panel should show, drawn as the virtual panel draws it (in colour where the output
// takes it), indented.
void PrintFace(Output& out, const ExpectedDisplay& face);

// Thread safety: the thread that runs the check.
class CheckView final : public QObject {
  public:
    CheckView(const PanelCheck& check, Output& out) : check_(check), out_(out) {}

    // What the check covers and which key does what.
    void Introduce();
    // The check changed: a new step is drawn.
    void Refresh();
    // A question whose answer is typed on the same line.
    void Prompt(const std::string& text);
    // What a typed key shows.
    void Echo(const std::string& bytes);

  private:
    const PanelCheck& check_;
    Output& out_;
    int shownStep_ = -1;
};

}  // namespace dln7w::cli
