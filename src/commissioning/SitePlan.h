#pragma once
// A site plan: the positions of a bus's panels, each with the address it is to get and, when
// known, its serial number and the firmware it should run, read from a CSV file the site's
// engineer prepared in a spreadsheet.

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dln7w {

struct PlanRow {
    int Line = 0;      // its line in the file (1: the column names)
    QString Position;  // "Платформа 2, север"
    QString Serial;    // "" when the plan does not know it
    uint8_t Address = 0;
    QString Firmware;  // "" when the plan does not say
};

struct SitePlan {
    std::vector<PlanRow> Rows;
    // Why rows were refused, each with its line: "строка 4: адрес 255 — …". A plan with any
    // refusal is not used at all.
    QStringList Refusals;
};

// Reads a plan: a first line naming the columns ("Позиция" or "Место", "Серийный номер",
// "Адрес", "Прошивка"; position and address are needed), the separator (tab, ';' or ',') taken
// from it, then one panel per line. Refused are rows without a position, with an address that
// is no number, out of range, the broadcast 255 or `factoryAddress` (where new panels come
// from), and rows whose address or serial number another row has too.
SitePlan ReadSitePlan(const QByteArray& file, std::optional<uint8_t> factoryAddress);

// The bytes of the plan file at `path`; nothing, and why in `error`, when it cannot be read or
// is too large to be a plan.
std::optional<QByteArray> ReadPlanFile(const QString& path, QString& error);

}  // namespace dln7w
