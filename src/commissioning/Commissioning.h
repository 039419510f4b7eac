#pragma once
// The commissioning jobs of one console: the report archive, the work on the bus in hand (its
// sheet, plan and shared settings) and the two assistants, made and wired once for the whole
// run. The session owns it, so that a window and a headless front end drive the very same
// objects; their dialogs only show them.

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "commissioning/AddressAssistant.h"
#include "commissioning/BusWork.h"
#include "commissioning/CommandLine.h"
#include "commissioning/PanelCheck.h"
#include "commissioning/ReportArchive.h"

namespace dln7w {

// Thread safety: owner thread only, as the assistants it holds.
class Commissioning final : public QObject {
    Q_OBJECT

  public:
    // Folders left empty: the user's own report and settings folders.
    explicit Commissioning(CommandLine& line, const std::string& reportFolder = {},
                           const std::string& settingsFolder = {}, QObject* parent = nullptr);
    ~Commissioning() override;
    Commissioning(const Commissioning&) = delete;
    Commissioning& operator=(const Commissioning&) = delete;

    ReportArchive& Archive() { return *archive_; }
    BusWork& Work() { return *work_; }
    AddressAssistant& Addresses() { return *addresses_; }
    PanelCheck& Check() { return *check_; }

    // The console's link to the bus ended: work in progress ends with what was done.
    void LinkLost();

  signals:
    // A line for the console's log.
    void Log(const QString& message);
    // A panel the console knew by `from` now answers to `to`.
    void PanelReaddressed(uint8_t from, uint8_t to);

  private:
    std::unique_ptr<ReportArchive> archive_;
    std::unique_ptr<BusWork> work_;
    std::unique_ptr<AddressAssistant> addresses_;
    std::unique_ptr<PanelCheck> check_;
};

}  // namespace dln7w
