/*
 * Parses the CSV bytes of a site plan into rows and refusals. The first row settles where each
 * column is; each later row then either becomes a PlanRow or adds one refusal with its line
 * number. Reading goes on after a refused row, so that one pass reports the faults of the whole
 * file. Getting the bytes from disk is a separate step, ReadPlanFile, with a size limit of its
 * own.
 */
#include "commissioning/SitePlan.h"

#include <QFile>

#include <array>
#include <map>

#include "commissioning/AddressText.h"
#include "commissioning/CsvText.h"

namespace dln7w {
namespace {

// A plan is a few kilobytes; anything beyond this is no plan.
constexpr qint64 MaxPlanBytes = qint64{16} << 20;

// The values index ColumnIndex, so a new column also needs a larger array there and one more -1 in
// ReadSitePlan.
enum class Column : uint8_t { Position, Serial, Address, Firmware };

// Column names as a spreadsheet's author may write them, compared without case and blanks.
std::optional<Column> ColumnOf(const QString& name) {
    static const std::map<QString, Column> names{
        {QStringLiteral("позиция"), Column::Position},
        {QStringLiteral("место"), Column::Position},
        {QStringLiteral("расположение"), Column::Position},
        {QStringLiteral("position"), Column::Position},
        {QStringLiteral("location"), Column::Position},
        {QStringLiteral("серийный номер"), Column::Serial},
        {QStringLiteral("серийный"), Column::Serial},
        {QStringLiteral("заводской номер"), Column::Serial},
        {QStringLiteral("serial"), Column::Serial},
        {QStringLiteral("адрес"), Column::Address},
        {QStringLiteral("address"), Column::Address},
        {QStringLiteral("прошивка"), Column::Firmware},
        {QStringLiteral("версия прошивки"), Column::Firmware},
        {QStringLiteral("firmware"), Column::Firmware}};
    // simplified() trims the ends and folds inner runs of blanks: "  Серийный   Номер " finds
    // "серийный номер". The keys above must therefore be in lower case with single blanks.
    const auto it = names.find(name.simplified().toLower());
    return it == names.end() ? std::nullopt : std::optional(it->second);
}

using ColumnIndex = std::array<int, 4>;  // by Column; -1: absent

QString Cell(const QStringList& cells, const ColumnIndex& index, Column column) {
    const int at = index[static_cast<std::size_t>(column)];
    // An absent column and a row too short to reach the column both read as an empty cell.
    return at < 0 ? QString() : cells.value(at).trimmed();
}

QString LineText(int line) {
    return QStringLiteral("строка %1: ").arg(line);
}

// The row's address, or why it is refused.
std::optional<uint8_t> RowAddress(const QString& text, std::optional<uint8_t> factory,
                                  QString& refusal) {
    const NewAddressInput input = ParseNewAddress(text);
    if (!input.Address) {
        refusal = text.isEmpty() ? QStringLiteral("нет адреса")
                                 : QStringLiteral("адрес «%1»: %2").arg(text, input.Refusal);
        return std::nullopt;
    }
    // Without a factory address this test is skipped.
    if (factory && *input.Address == *factory) {
        refusal = QStringLiteral("адрес %1 — заводской адрес новых табло")
                      .arg(AddressDecimalText(*input.Address));
        return std::nullopt;
    }
    return input.Address;
}

}  // namespace

// Rows that passed stay in the result even when others were refused, so a caller has to look at
// Refusals before using them.
SitePlan ReadSitePlan(const QByteArray& file, std::optional<uint8_t> factoryAddress) {
    SitePlan plan;
    const QString text = CsvFileText(file);
    const std::vector<CsvRow> rows = CsvRows(text, CsvSeparatorOf(text));
    if (rows.empty()) {
        plan.Refusals << QStringLiteral("в файле нет ни одной строки");
        return plan;
    }
    ColumnIndex index{-1, -1, -1, -1};
    // Unknown columns are ignored. When two columns have names of the same meaning, such as
    // "Позиция" and "Место", the later one is used.
    for (qsizetype i = 0; i < rows.front().Cells.size(); ++i) {
        if (const auto column = ColumnOf(rows.front().Cells[i]))
            index[static_cast<std::size_t>(*column)] = static_cast<int>(i);
    }
    if (index[static_cast<std::size_t>(Column::Position)] < 0 ||
        index[static_cast<std::size_t>(Column::Address)] < 0) {
        plan.Refusals << LineText(rows.front().Line) +
                             QStringLiteral(
                                 "нужны столбцы «Позиция» и «Адрес» (а также, если "
                                 "известны, «Серийный номер» и «Прошивка»)");
        return plan;
    }
    // Both maps hold accepted rows only: a refused row does not make a later one with the same
    // address or serial a duplicate.
    std::map<int, int> addressLines;     // address → the line that has it
    std::map<QString, int> serialLines;  // serial → the line that has it
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        PlanRow panel{row.Line, Cell(row.Cells, index, Column::Position),
                      Cell(row.Cells, index, Column::Serial), 0,
                      Cell(row.Cells, index, Column::Firmware)};
        QString refusal;
        const auto address =
            RowAddress(Cell(row.Cells, index, Column::Address), factoryAddress, refusal);
        // RowAddress may have filled `refusal` already. A missing position or a repeated serial
        // overwrites that reason, so each row reports a single one: a row with a bad address and a
        // known serial is refused for the serial.
        if (panel.Position.isEmpty()) {
            refusal = QStringLiteral("нет позиции");
        } else if (address && addressLines.contains(*address)) {
            refusal = QStringLiteral("адрес %1 уже у строки %2")
                          .arg(AddressDecimalText(*address))
                          .arg(addressLines[*address]);
        } else if (!panel.Serial.isEmpty() && serialLines.contains(panel.Serial)) {
            refusal = QStringLiteral("серийный номер %1 уже у строки %2")
                          .arg(panel.Serial)
                          .arg(serialLines[panel.Serial]);
        }
        if (!refusal.isEmpty()) {
            plan.Refusals << LineText(row.Line) + refusal;
            continue;
        }
        // There is an address here: RowAddress sets a refusal whenever it returns none, and
        // refused rows have left the loop above.
        panel.Address = *address;
        addressLines[*address] = row.Line;
        if (!panel.Serial.isEmpty())
            serialLines[panel.Serial] = row.Line;
        plan.Rows.push_back(panel);
    }
    // A file with the column names alone ends here, so an empty plan never comes back without a
    // reason.
    if (plan.Rows.empty() && plan.Refusals.isEmpty())
        plan.Refusals << QStringLiteral("в плане нет ни одного табло");
    return plan;
}

std::optional<QByteArray> ReadPlanFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    // Decided on the file opened, and read no further than a plan can be.
    QByteArray bytes = file.read(MaxPlanBytes + 1);
    // The one byte asked for beyond the limit tells a file of exactly 16 MiB (16777216 bytes),
    // which passes, from a longer one.
    if (bytes.size() > MaxPlanBytes) {
        error = QStringLiteral("файл слишком велик для плана");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace dln7w
