#pragma once
// The work on the bus in hand, for the whole run: its sheet (saved as one report pair after
// every change, and read back to go on with it), the site plan merged into the sheet, and what
// the assistants share: where new panels come from, the firmware the operator expects, and the
// operator's name (remembered between runs).

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "commissioning/BusSheet.h"
#include "commissioning/ReportArchive.h"
#include "platform/ReportFolder.h"

namespace dln7w {

// Thread safety: owner thread only.
class BusWork final : public QObject {
    Q_OBJECT

  public:
    // `settingsFolder`: where the operator's name is kept (the user's own by default).
    explicit BusWork(ReportArchive& archive, std::string settingsFolder = DefaultSettingsFolder(),
                     QObject* parent = nullptr);

    // ---- what the assistants share ----
    // The address new panels come with (00 unless the operator says otherwise), where the
    // address assistant sends "Новый адрес"; nothing: to every panel on the bus. Kept for the
    // run; no readdress or reconnect changes it.
    std::optional<uint8_t> FactoryAddress() const { return factory_; }
    void SetFactoryAddress(std::optional<uint8_t> address);
    // The firmware version the operator expects of the panels, "" when none was typed.
    const QString& ExpectedFirmware() const { return firmware_; }
    void SetExpectedFirmware(const QString& version);
    // As the operator typed it last, in this run or an earlier one; the login name before that.
    QString OperatorName() const;
    // Taken for the sheet and remembered in the settings folder (a file made private, no link
    // followed); a failure to remember it is logged.
    void SetOperatorName(const QString& name);
    void SetSite(const QString& site);
    void SetCustomer(const QString& customer);

    // ---- the sheet ----
    const BusSheet& Sheet() const { return sheet_; }
    // Where the sheet was saved last, or why it was not.
    const SavedReport& LastSave() const { return saved_; }
    // Work through `port` begins or goes on. A sheet that has panels and was begun on other
    // ports stays as saved, and a new one begins (one sheet per bus).
    void Begin(const QString& port);
    // The operator starts on another bus: the sheet so far stays as saved; a new one begins.
    void NewSheet();
    // Goes on with the saved sheet `name` of the report folder: "" or why not.
    QString ContinueSheet(const QString& name);
    // The newest saved sheet of the bus behind `port` that `wanted` takes: its name for
    // ContinueSheet, or nothing.
    std::optional<QString> NewestSheet(const QString& port,
                                       const std::function<bool(const BusSheet&)>& wanted);
    // The work ended early: the sheet says why, until the work goes on.
    void Interrupted(const QString& reason);
    // Writes the sheet where the operator chooses (the CSV beside the page) and logs how that
    // went.
    SavedReport SaveSheetAs(const QString& htmlPath);

    // ---- the plan ----
    // Reads a plan and merges its rows into the sheet (a position already there keeps what was
    // done to it). Returns the refusals, each with its line; with any, nothing is merged.
    QStringList ImportPlan(const QByteArray& file, const QString& fileName);
    const QString& PlanName() const { return planName_; }
    // The next panel of the plan: the first planned one not yet confirmed, and not passed
    // over since Begin.
    std::optional<std::size_t> NextPlanned() const;
    // Passes over a planned panel until the next Begin.
    void Skip(std::size_t panel);

    // ---- panels ----
    // Who else has `address` on the sheet (given, tried or planned), as the operator knows it
    // ("«Платформа 1»", "табло 2 (серийный номер 123)"); "" for nobody.
    QString AddressHolder(uint8_t address, std::optional<std::size_t> except) const;
    QString SerialHolder(const QString& serial, std::optional<std::size_t> except) const;
    std::optional<std::size_t> PanelWithSerial(const QString& serial) const;
    // The panel that has `address`: the last one given it, else the one planned for it.
    std::optional<std::size_t> PanelAt(uint8_t address) const;
    // Adds a panel and returns its index; saves the sheet.
    std::size_t AddPanel(const SheetPanel& panel);
    // Changes a panel; saves the sheet.
    void UpdatePanel(std::size_t index, const std::function<void(SheetPanel&)>& change);
    // A check of the panel at `address` ended: its outcome lands on that panel's row (a row is
    // added when the sheet has none), replacing an earlier check's.
    void RecordCheck(uint8_t address, CheckOutcome outcome, const QString& result,
                     const QString& firmware, const QStringList& defects);
    // The version expected of the panel at `address`: its plan's, else ExpectedFirmware().
    QString FirmwareFor(uint8_t address) const;

  signals:
    void Changed();
    // Another sheet took this one's place (a new bus, or a saved sheet taken up again): what
    // referred to its panels is void.
    void SheetReplaced();
    // A line for the console's log.
    void Log(const QString& message);

  private:
    void StartSheet(const QString& port);
    void Save();
    void Touch();
    void ReadSettings();

    ReportArchive& archive_;
    std::string settingsFolder_;
    std::optional<uint8_t> factory_ = 0;
    QString firmware_;
    QString operator_;  // "" until typed
    BusSheet sheet_;
    SavedReport saved_;
    QString sheetName_;  // its pair in the report folder, once saved
    QString lastError_;  // of the last save, told once
    bool continued_ = false;
    QString planName_;
    std::set<std::size_t> skipped_;
};

}  // namespace dln7w
