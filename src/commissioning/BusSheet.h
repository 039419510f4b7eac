#pragma once
// The sheet of one bus: its site, the operator and the console, and per panel where it hangs,
// its serial number, the address it was given, its firmware and the verdicts of its addressing
// and its check. Addressing and checks of a bus all land in it; it is saved as one report pair
// (a CSV a spreadsheet reads into columns, an HTML page to print and sign) and can be read
// back from its CSV to go on with the work.

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace dln7w {

enum class Addressing : uint8_t {
    None,         // not addressed on this sheet (a plan row still to do)
    Unconfirmed,  // "Новый адрес" went out; the operator did not see the panel take it
    Confirmed,    // the panel showed its new address
};

enum class CheckOutcome : uint8_t {
    None,         // not checked
    Fit,          // every step as expected
    Unfit,        // at least one defect
    Interrupted,  // the check ended early
    Unjudged,     // an automatic check, shown without verdicts
};

struct SheetPanel {
    QString Position;  // the plan's place ("Платформа 2, север"); "" without a plan
    int PlanLine = 0;  // its line in the plan; 0: not from a plan
    QString Serial;    // typed or scanned
    int Address = -1;  // 0..254 given (or planned); -1: none
    QString Firmware;  // as the check saw it, or as the plan expects it
    Addressing Addressed = Addressing::None;
    int Attempts = 0;  // "Новый адрес" sent for this panel
    // Before the last "Новый адрес", that only one panel would hear it was a fixture's
    // guarantee the operator gave for the whole run, not a question answered for this panel.
    bool OnePanelByFixture = false;
    QString Reused;  // who had the address too when the operator gave it again anyway
    CheckOutcome Checked = CheckOutcome::None;
    QString CheckResult;  // "41 из 43 шагов без замечаний"
    QStringList Notes;    // the operator's notes and the check's defects
    QDateTime Time;       // when it last changed
};

struct BusSheet {
    QString Site;
    QString Customer;
    QString Operator;
    QString ConsoleVersion;
    QStringList Ports;  // every port the work on this bus went through: "COM241"
    QDateTime Started;
    QDateTime Ended;  // the last change
    QString Interruption;  // why the work ended early ("потеряна связь"); "" when it did not
    std::vector<SheetPanel> Panels;

    // Every panel checked without a defect, none with an unconfirmed address, at least one.
    bool Fit() const;
};

// "—", "не подтверждён", "назначен"
QString AddressingText(Addressing addressing);
// "—", "годен", "не годен", "прервана", "без оценки"
QString CheckText(CheckOutcome outcome);
// "годен" or "не годен"
QString SheetVerdictText(const BusSheet& sheet);
// How the operator knows panel `index` (0-based) of the sheet: "«Платформа 2, север»", or
// "табло 3" with its serial number when it has one.
QString PanelName(const BusSheet& sheet, std::size_t index);
// "0C (12)", or "—" for none.
QString SheetAddressText(int address);

// The header fields (site, customer, operator, console version, port, date, duration, verdict,
// panel count), then one line per panel (see ReportCsvFile).
QByteArray BusSheetCsv(const BusSheet& sheet);
// The page: the header, the panels (those that failed marked), and lines to sign.
QByteArray BusSheetHtml(const BusSheet& sheet);
// A sheet read back from its CSV; nothing (and why in `error`) when the file is no sheet.
std::optional<BusSheet> BusSheetFromCsv(const QByteArray& csv, QString& error);

}  // namespace dln7w
