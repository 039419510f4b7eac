/*
 * Keeps the sheet of the bus being worked on and writes it to the archive as it changes. Changes
 * to the sheet end in Touch, which stamps the time, saves once there are both a panel and a port,
 * and then emits Changed. An empty sheetName_ makes the next save create a report; otherwise that
 * report is replaced. Begin decides whether a port goes on with the present sheet or gets a new
 * one. Panels are known by their index, which holds until the sheet is replaced, because rows are
 * only ever appended.
 */
#include "commissioning/BusWork.h"

#include <algorithm>

#include <QFileInfo>

#include "commissioning/ReportPage.h"
#include "commissioning/ReportText.h"
#include "commissioning/SitePlan.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

const std::string SettingsFile = "commissioning.conf";
const QString OperatorKey = QStringLiteral("operator=");
constexpr std::size_t MaxSettingsBytes = std::size_t{64} * 1024;
constexpr qsizetype MaxNameLength = 200;

// One line of plain text: what a settings line and a header field can hold.
QString OneLine(const QString& text) {
    // Line breaks become blanks before trimming, so one at the end disappears. A break left inside
    // a name would cut its settings line in two.
    QString line = ReportText(text);
    line.replace(u'\n', u' ');
    return line.trimmed().left(MaxNameLength);
}

}  // namespace

BusWork::BusWork(ReportArchive& archive, std::string settingsFolder, QObject* parent)
    : QObject(parent), archive_(archive), settingsFolder_(std::move(settingsFolder)) {
    // The settings come first: StartSheet writes the operator's name on the sheet.
    ReadSettings();
    StartSheet(QString());
}

// ---- settings ----------------------------------------------------------------------------

void BusWork::ReadSettings() {
    // Nothing kept yet: the folder is made only when there is something to keep.
    if (!QFileInfo::exists(QString::fromStdString(settingsFolder_)))
        return;
    ReportFolder folder;
    FileError error;
    std::string bytes;
    // Unreadable: the login name stands in.
    if (!folder.Open(settingsFolder_, error) ||
        !folder.Read(SettingsFile, MaxSettingsBytes, bytes, error))
        return;
    // Lines with other keys are ignored, and of several operator lines the last one counts.
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.startsWith(OperatorKey))
            operator_ = OneLine(line.mid(OperatorKey.size()));
    }
}

QString BusWork::OperatorName() const {
    return operator_.isEmpty() ? QString::fromStdString(LoginName()) : operator_;
}

// Compares with the kept name, not with OperatorName(), so typing the login name still stores it.
// An empty name is stored too and brings the login name back. When storing fails, the name holds
// for this run and the failure is only logged.
void BusWork::SetOperatorName(const QString& name) {
    const QString typed = OneLine(name);
    if (typed == operator_)
        return;
    operator_ = typed;
    sheet_.Operator = OperatorName();
    ReportFolder folder;
    FileError error;
    const std::string text = (OperatorKey + operator_ + u'\n').toStdString();
    if (!folder.Open(settingsFolder_, error) || !folder.Replace(SettingsFile, text, error)) {
        emit Log(QStringLiteral("Имя оператора не запомнено: ") +
                 QString::fromStdString(error.Path + ": " + SystemReasonText(error.Errno)));
    }
    Touch();
}

// Not part of the sheet, so Changed is enough and nothing is saved; the same goes for the expected
// firmware.
void BusWork::SetFactoryAddress(std::optional<uint8_t> address) {
    factory_ = address;
    emit Changed();
}

void BusWork::SetExpectedFirmware(const QString& version) {
    firmware_ = OneLine(version);
    emit Changed();
}

void BusWork::SetSite(const QString& site) {
    // Compares the tidied text, so entering the same site again neither moves the sheet's end time
    // nor rewrites its report.
    if (OneLine(site) == sheet_.Site)
        return;
    sheet_.Site = OneLine(site);
    Touch();
}

void BusWork::SetCustomer(const QString& customer) {
    if (OneLine(customer) == sheet_.Customer)
        return;
    sheet_.Customer = OneLine(customer);
    Touch();
}

// ---- the sheet ---------------------------------------------------------------------------

void BusWork::StartSheet(const QString& port) {
    // Put aside because the next assignment wipes the whole sheet.
    const QString site = sheet_.Site;
    const QString customer = sheet_.Customer;
    sheet_ = BusSheet{};
    // A new bus of the same site, as a rule.
    sheet_.Site = site;
    sheet_.Customer = customer;
    sheet_.Operator = OperatorName();
    sheet_.ConsoleVersion = ConsoleVersionText();
    // Without a port the list stays empty, which holds back saving until Begin supplies one.
    if (!port.isEmpty())
        sheet_.Ports << port;
    sheet_.Started = sheet_.Ended = QDateTime::currentDateTime();
    saved_ = SavedReport{};
    // With no name, the next save makes a report of its own instead of overwriting the previous
    // sheet's.
    sheetName_.clear();
    lastError_.clear();
    continued_ = false;
    planName_.clear();
    skipped_.clear();
}

// With panels on the sheet, a port already listed goes on with it. Another port is added if the
// sheet was just taken up again or has no port yet; otherwise it starts a new sheet. So a COM3
// sheet with panels gives way to a new one on COM5, but after ContinueSheet it becomes "COM3,
// COM5".
void BusWork::Begin(const QString& port) {
    skipped_.clear();
    // Worked out before both are reset below. It decides whether the sheet is saved at the end or
    // only Changed is emitted.
    bool changed = !sheet_.Interruption.isEmpty() || continued_;
    if (sheet_.Panels.empty()) {
        StartSheet(port);
    } else if (!sheet_.Ports.contains(port)) {
        // A sheet not yet begun on any port (a plan came first), or taken up again, is this
        // bus's, whatever port reaches it now.
        if (continued_ || sheet_.Ports.isEmpty()) {
            sheet_.Ports << port;
        } else {
            StartSheet(port);
            emit SheetReplaced();
        }
        changed = true;
    }
    continued_ = false;
    sheet_.Operator = OperatorName();
    sheet_.ConsoleVersion = ConsoleVersionText();
    sheet_.Interruption.clear();  // the work goes on
    if (changed)
        Touch();
    else
        emit Changed();
}

void BusWork::NewSheet() {
    // Stays on the first port; a sheet that had none starts without one.
    StartSheet(sheet_.Ports.value(0));
    emit SheetReplaced();
    emit Changed();
}

// Returns "" on success, else the reason. The present sheet is replaced only after the file has
// been read and parsed, so a failure leaves it as it was.
QString BusWork::ContinueSheet(const QString& name) {
    const auto csv = archive_.ReadCsv(name);
    if (!csv)
        return QStringLiteral("Лист не прочитан: ") + name;
    QString error;
    std::optional<BusSheet> sheet = BusSheetFromCsv(*csv, error);
    if (!sheet)
        return QStringLiteral("Лист не прочитан: ") + error;
    sheet_ = std::move(*sheet);
    // Later saves replace this same report instead of adding another.
    sheetName_ = name;
    saved_ = SavedReport{};
    lastError_.clear();
    planName_.clear();
    skipped_.clear();
    // Lets the next Begin add whatever port reaches the bus now. Nothing is saved here, so the
    // report stays unchanged until the work really goes on.
    continued_ = true;
    emit SheetReplaced();
    emit Log(QStringLiteral("Продолжается лист шины %1 от %2: табло %3")
                 .arg(sheet_.Ports.join(QStringLiteral(", ")), ReportTimeText(sheet_.Started))
                 .arg(sheet_.Panels.size()));
    emit Changed();
    return QString();
}

std::optional<QString> BusWork::NewestSheet(const QString& port,
                                            const std::function<bool(const BusSheet&)>& wanted) {
    // Takes the first match, so the result is the newest only as long as List() puts newer reports
    // first. Whole port names are compared: COM2 does not match a sheet of COM24. Reports that
    // can't be read are passed over.
    for (const ReportListing& listing : archive_.List()) {
        if (listing.Kind != ReportKind::BusSheet ||
            !listing.Bus.split(QStringLiteral(", ")).contains(port))
            continue;
        const auto csv = archive_.ReadCsv(listing.Name);
        QString error;
        const std::optional<BusSheet> sheet = csv ? BusSheetFromCsv(*csv, error) : std::nullopt;
        if (sheet && wanted(*sheet))
            return listing.Name;
    }
    return std::nullopt;
}

void BusWork::Interrupted(const QString& reason) {
    // Stays on the sheet until the next Begin clears it.
    sheet_.Interruption = reason;
    Touch();
}

// Writes a copy and leaves saved_ and sheetName_ alone, so later changes still go to the report in
// the archive.
SavedReport BusWork::SaveSheetAs(const QString& htmlPath) {
    SavedReport saved = archive_.SaveAs(BusSheetCsv(sheet_), BusSheetHtml(sheet_), htmlPath);
    emit Log(saved.Saved ? QStringLiteral("Лист шины сохранён: ") + saved.HtmlPath
                         : QStringLiteral("Лист шины не сохранён: ") + saved.Error);
    return saved;
}

void BusWork::Touch() {
    sheet_.Ended = QDateTime::currentDateTime();
    // A sheet is named after its bus's port: it waits for one before it is written.
    if (!sheet_.Panels.empty() && !sheet_.Ports.isEmpty())
        Save();
    emit Changed();
}

void BusWork::Save() {
    const QByteArray csv = BusSheetCsv(sheet_);
    const QByteArray html = BusSheetHtml(sheet_);
    // The first save names the report after the start time and the first port. From then on the
    // name the archive returned is used, so a port added later does not start a second report.
    saved_ = sheetName_.isEmpty()
                 ? archive_.SaveNew(BusSheetStem(sheet_.Started, sheet_.Ports.value(0)), csv, html)
                 : archive_.Replace(sheetName_, csv, html);
    if (saved_.Saved) {
        sheetName_ = saved_.Name;
        lastError_.clear();
    } else if (saved_.Error != lastError_) {
        lastError_ = saved_.Error;
        emit Log(QStringLiteral("Лист шины не сохранён: ") + saved_.Error);
    }
}

// ---- the plan ----------------------------------------------------------------------------

QStringList BusWork::ImportPlan(const QByteArray& file, const QString& fileName) {
    const SitePlan plan = ReadSitePlan(file, factory_);
    // All or nothing: with any refusal the sheet is left untouched.
    if (!plan.Refusals.isEmpty())
        return plan.Refusals;
    int done = 0;
    for (const PlanRow& row : plan.Rows) {
        // Rows are matched by position, so importing a corrected plan updates the panels in place.
        // Panels whose position is no longer in the plan stay on the sheet.
        auto it = std::find_if(sheet_.Panels.begin(), sheet_.Panels.end(),
                               [&row](const SheetPanel& p) { return p.Position == row.Position; });
        if (it == sheet_.Panels.end()) {
            SheetPanel panel;
            panel.Position = row.Position;
            panel.Address = row.Address;
            // Takes the iterator insert returns, since growing the vector invalidates the old one.
            it = sheet_.Panels.insert(sheet_.Panels.end(), panel);
        }
        it->PlanLine = row.Line;
        // The plan only fills gaps here: a serial number or firmware already on the sheet is kept.
        if (it->Serial.isEmpty())
            it->Serial = row.Serial;
        if (it->Firmware.isEmpty())
            it->Firmware = row.Firmware;
        // Once "Новый адрес" has gone out, the row tells what was sent to the panel, and a changed
        // plan must not overwrite that.
        if (it->Addressed == Addressing::None)
            it->Address = row.Address;
        done += it->Addressed == Addressing::Confirmed ? 1 : 0;
    }
    planName_ = fileName;
    emit Log(QStringLiteral("План %1: позиций %2, уже назначено %3")
                 .arg(fileName)
                 .arg(plan.Rows.size())
                 .arg(done));
    Touch();
    return {};
}

std::optional<std::size_t> BusWork::NextPlanned() const {
    for (std::size_t i = 0; i < sheet_.Panels.size(); ++i) {
        const SheetPanel& p = sheet_.Panels[i];
        // Goes by the position rather than PlanLine, which is lost when a sheet is read back from
        // CSV. Unconfirmed panels are offered again.
        if (!p.Position.isEmpty() && p.Addressed != Addressing::Confirmed && !skipped_.contains(i))
            return i;
    }
    return std::nullopt;
}

void BusWork::Skip(std::size_t panel) {
    // Kept outside the sheet, so nothing is saved; Begin forgets it and the panel is offered
    // again.
    skipped_.insert(panel);
    emit Changed();
}

// ---- panels ------------------------------------------------------------------------------

QString BusWork::AddressHolder(uint8_t address, std::optional<std::size_t> except) const {
    for (std::size_t i = 0; i < sheet_.Panels.size(); ++i) {
        const SheetPanel& p = sheet_.Panels[i];
        // An empty `except` equals no index, so every panel is then looked at. An address that is
        // only planned counts as held too, and the answer marks it " по плану".
        if (i == except || p.Address != address)
            continue;
        return PanelName(sheet_, i) + (p.Addressed == Addressing::None && !p.Position.isEmpty()
                                           ? QStringLiteral(" по плану")
                                           : QString());
    }
    return QString();
}

QString BusWork::SerialHolder(const QString& serial, std::optional<std::size_t> except) const {
    const auto found = PanelWithSerial(serial);
    return found && found != except ? PanelName(sheet_, *found) : QString();
}

std::optional<std::size_t> BusWork::PanelWithSerial(const QString& serial) const {
    // Otherwise an empty serial would match the first panel that has none.
    if (serial.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < sheet_.Panels.size(); ++i) {
        // Case does not matter: "ab12" finds "AB12".
        if (sheet_.Panels[i].Serial.compare(serial, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> BusWork::PanelAt(uint8_t address) const {
    std::optional<std::size_t> planned;
    // Runs from the end so that the latest row wins when an address was given twice: with 12 on
    // rows 3 and 7, row 7 is returned. A panel already addressed comes before any that only has
    // the address planned or noted. Testing before the decrement keeps the unsigned index from
    // wrapping.
    for (std::size_t i = sheet_.Panels.size(); i-- > 0;) {
        const SheetPanel& p = sheet_.Panels[i];
        if (p.Address != address)
            continue;
        if (p.Addressed != Addressing::None)
            return i;
        if (!planned)
            planned = i;
    }
    return planned;
}

std::size_t BusWork::AddPanel(const SheetPanel& panel) {
    sheet_.Panels.push_back(panel);
    sheet_.Panels.back().Time = QDateTime::currentDateTime();
    Touch();
    return sheet_.Panels.size() - 1;
}

void BusWork::UpdatePanel(std::size_t index, const std::function<void(SheetPanel&)>& change) {
    SheetPanel& panel = sheet_.Panels.at(index);
    // `change` must not add panels: the vector could move, and `panel`, used again below, would
    // dangle.
    change(panel);
    panel.Time = QDateTime::currentDateTime();
    Touch();
}

void BusWork::RecordCheck(uint8_t address, CheckOutcome outcome, const QString& result,
                          const QString& firmware, const QStringList& defects) {
    std::optional<std::size_t> index = PanelAt(address);
    if (!index) {
        SheetPanel panel;
        panel.Address = address;
        // Added directly rather than through AddPanel, so the sheet is saved once, by UpdatePanel,
        // with the result already in it. The row stays marked as not addressed.
        sheet_.Panels.push_back(panel);
        index = sheet_.Panels.size() - 1;
    }
    UpdatePanel(*index, [&](SheetPanel& p) {
        p.Checked = outcome;
        p.CheckResult = result;
        // A check that learned no firmware leaves the known one in place.
        if (!firmware.isEmpty())
            p.Firmware = firmware;
        p.Notes = defects;
    });
}

// The panel's own row decides first, then the version set for the whole bus, which may be empty.
// After a check the row holds the firmware that check reported, if any.
QString BusWork::FirmwareFor(uint8_t address) const {
    if (const auto index = PanelAt(address)) {
        if (const QString& planned = sheet_.Panels[*index].Firmware; !planned.isEmpty())
            return planned;
    }
    return firmware_;
}

}  // namespace dln7w
