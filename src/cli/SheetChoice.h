#pragma once
// Which sheet of the bus a command's work lands on: the one named (--sheet), a new one
// (--new-sheet), or else the newest saved sheet of the port's bus that the command takes for
// its own; the window keeps its sheet for the run, a command finds it again each time.

#include <functional>

#include <QString>

#include "cli/CliOptions.h"
#include "commissioning/BusSheet.h"
#include "commissioning/BusWork.h"

namespace dln7w::cli {

// Before the port opens: "" when the sheet named by --sheet (if any) is a saved sheet of a
// bus, else what to tell the user.
QString CheckNamedSheet(ReportArchive& archive, const CliOptions& options);

// Takes up the sheet for the command's work on `port`; `ours` says which saved sheet of the
// port is the command's own. "" or why the sheet cannot be read.
QString TakeUpSheet(BusWork& work, const CliOptions& options, const QString& port,
                    const std::function<bool(const BusSheet&)>& ours);

// "лист шины: …/2026-01-04_10-33-38_bus-COM241.html", or why it was not saved.
QString SheetSavedText(const BusWork& work);

}  // namespace dln7w::cli
