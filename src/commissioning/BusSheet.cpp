/*
 * Writes a bus sheet as CSV and as an HTML page, and rebuilds a sheet from its CSV. Both outputs
 * take their fields from Header and their lines from Rows, so they agree. Facts without a column
 * of their own share the notes cell, which NotesText writes and NotesFromText takes apart by
 * wording; the texts are therefore part of the file format. The verdict and the panel count are
 * worked out at each writing and passed over in reading, and a panel's plan line and time of
 * change are not written.
 */
#include "commissioning/BusSheet.h"

#include <algorithm>
#include <array>

#include <QRegularExpression>

#include "commissioning/AddressText.h"
#include "commissioning/CsvText.h"
#include "commissioning/Report.h"
#include "commissioning/ReportPage.h"

namespace dln7w {
namespace {

// Rows fills these columns and PanelFromCells reads them by position, so the order must change in
// all three places. BusSheetFromCsv compares the whole heading row: after any change here, sheets
// saved earlier are no longer accepted.
const QStringList Columns{
    QStringLiteral("№"),        QStringLiteral("Позиция"),   QStringLiteral("Серийный номер"),
    QStringLiteral("Адрес"),    QStringLiteral("Прошивка"),  QStringLiteral("Адресация"),
    QStringLiteral("Проверка"), QStringLiteral("Примечания")};

// The pattern in NotesFromText must go on matching this text with either word from TimesWord.
const QString SentNote = QStringLiteral("отправлено %1 %2");
const QString ReusedNote = QStringLiteral("адрес повторён: он же у ");
const QString FixtureNote =
    QStringLiteral("одно табло на шине — по гарантии приспособления, без вопроса");
const QString CheckNote = QStringLiteral("проверка: ");

// A panel that was checked but never addressed here can be fit; only an unconfirmed address rules
// it out.
bool PanelFit(const SheetPanel& p) {
    return p.Checked == CheckOutcome::Fit && p.Addressed != Addressing::Unconfirmed;
}

// Not the opposite of PanelFit: a panel not checked, or checked without verdicts, is neither. It
// keeps the sheet from being fit, yet its row is not marked as failed.
bool PanelFailed(const SheetPanel& p) {
    return p.Addressed == Addressing::Unconfirmed || p.Checked == CheckOutcome::Unfit ||
           p.Checked == CheckOutcome::Interrupted;
}

// "2 раза", "5 раз", "22 раза"
QString TimesWord(int n) {
    // The last digit decides, except for 12 to 14: 22 gives "раза", while 12 and 112 (both 12
    // here) give "раз".
    const int tens = n % 100;
    return n % 10 >= 2 && n % 10 <= 4 && (tens < 12 || tens > 14) ? QStringLiteral("раза")
                                                                  : QStringLiteral("раз");
}

// Gives each fact a line of its own, which is how NotesFromText finds them again. A single attempt
// is left out, and PanelFromCells puts it back.
QString NotesText(const SheetPanel& p) {
    QStringList lines;
    if (p.Attempts > 1)
        lines << SentNote.arg(p.Attempts).arg(TimesWord(p.Attempts));
    if (p.OnePanelByFixture)
        lines << FixtureNote;
    if (!p.Reused.isEmpty())
        lines << ReusedNote + p.Reused;
    if (!p.CheckResult.isEmpty())
        lines << CheckNote + p.CheckResult;
    lines << p.Notes;
    return lines.join(u'\n');
}

// Undoes NotesText. A line that matches none of the known wordings is kept as a plain note, so
// nothing in the cell is dropped except empty lines.
void NotesFromText(const QString& text, SheetPanel& p) {
    static const QRegularExpression sent(QStringLiteral("^отправлено (\\d+) раза?$"));
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto m = sent.match(line); m.hasMatch()) {
            p.Attempts = m.captured(1).toInt();
        } else if (line == FixtureNote) {
            p.OnePanelByFixture = true;
        } else if (line.startsWith(ReusedNote)) {
            p.Reused = line.mid(ReusedNote.size());
        } else if (line.startsWith(CheckNote)) {
            p.CheckResult = line.mid(CheckNote.size());
        } else {
            p.Notes << line;
        }
    }
}

QString Title(const BusSheet& s) {
    return QStringLiteral("Лист шины ") + s.Ports.value(0);
}

// BusSheetHtml removes the first field and, for an interrupted sheet, the last one. The title must
// stay first and the interruption last.
std::vector<HeaderField> Header(const BusSheet& s) {
    std::vector<HeaderField> header{
        {QStringLiteral("Отчёт"), Title(s)},
        {QStringLiteral("Объект"), s.Site},
        {QStringLiteral("Заказчик"), s.Customer},
        {QStringLiteral("Оператор"), s.Operator},
        {QStringLiteral("Версия консоли"), s.ConsoleVersion},
        {QStringLiteral("Порт"), s.Ports.join(QStringLiteral(", "))},
        {QStringLiteral("Дата"), ReportTimeText(s.Started)},
        {QStringLiteral("Длительность"), DurationText(s.Started, s.Ended)},
        {QStringLiteral("Итог"), SheetVerdictText(s)},
        {QStringLiteral("Табло"), QString::number(s.Panels.size())}};
    if (!s.Interruption.isEmpty())
        header.push_back({QStringLiteral("Отчёт неполный"), s.Interruption});
    return header;
}

std::vector<TableRow> Rows(const BusSheet& s) {
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < s.Panels.size(); ++i) {
        const SheetPanel& p = s.Panels[i];
        // The flag after the cells marks the row of a failed panel.
        rows.push_back(
            {{QString::number(i + 1), p.Position, p.Serial, SheetAddressText(p.Address), p.Firmware,
              AddressingText(p.Addressed), CheckText(p.Checked), NotesText(p)},
             PanelFailed(p)});
    }
    return rows;
}

QString Signatures(const BusSheet& s) {
    // Underscores, not a border: every viewer and printer draws them.
    const QString row =
        QStringLiteral("<tr><td>%1</td><td>______________________________</td><td>%2</td></tr>\n");
    const QString blank = QStringLiteral("/ ____________________ /");
    QString html = QStringLiteral("<table class=\"signatures\">\n");
    // Both values go in by one arg call, so a "%1" or "%2" inside the operator's name is not taken
    // for a place to fill.
    html += row.arg(QStringLiteral("Наладку выполнил"),
                    s.Operator.isEmpty()
                        ? blank
                        : QStringLiteral("/ ") + HtmlText(s.Operator) + QStringLiteral(" /"));
    html += row.arg(QStringLiteral("Принял"), blank);
    html += row.arg(QStringLiteral("Дата"), QString());
    return html + QStringLiteral("</table>\n");
}

// Compares with the texts the writer itself produces, through the same name function, so reading
// follows a changed wording without a second table. A value missing from `values` can't be read
// back.
template <class Enum, std::size_t N>
std::optional<Enum> FromText(const QString& text, const std::array<Enum, N>& values,
                             QString (*name)(Enum)) {
    for (const Enum v : values) {
        if (name(v) == text)
            return v;
    }
    return std::nullopt;
}

// "1 ч 02 мин 05 с", "2 мин 05 с", "5 с" back to seconds.
qint64 SecondsOf(const QString& duration) {
    // Adds up each number with its unit: "1 ч 02 мин 05 с" is 3600 + 120 + 5 = 3725. Text without
    // such a pair gives 0.
    static const QRegularExpression parts(QStringLiteral("(\\d+) (ч|мин|с)"));
    qint64 seconds = 0;
    for (auto it = parts.globalMatch(duration); it.hasNext();) {
        const auto m = it.next();
        const qint64 unit = m.captured(2) == QStringLiteral("ч")     ? 3600
                            : m.captured(2) == QStringLiteral("мин") ? 60
                                                                     : 1;
        seconds += m.captured(1).toLongLong() * unit;
    }
    return seconds;
}

// Builds a panel from one table row. The value() calls give "" for a missing cell, so a short row
// leaves defaults rather than failing. Cell 0, the running number, is ignored: the order of the
// rows decides.
SheetPanel PanelFromCells(const QStringList& c) {
    SheetPanel p;
    p.Position = c.value(1);
    p.Serial = c.value(2);
    // "0C (12)": the decimal in brackets.
    static const QRegularExpression address(QStringLiteral("\\((\\d{1,3})\\)$"));
    // "0C (12)" gives 12. The dash of a panel without an address does not match, and Address stays
    // -1.
    if (const auto m = address.match(c.value(3)); m.hasMatch())
        p.Address = std::min(m.captured(1).toInt(), LargestPanelAddress);
    p.Firmware = c.value(4);
    constexpr std::array<Addressing, 3> Addressings{Addressing::None, Addressing::Unconfirmed,
                                                    Addressing::Confirmed};
    // An unknown text counts as not addressed; the check column below is treated likewise.
    p.Addressed = FromText(c.value(5), Addressings, AddressingText).value_or(Addressing::None);
    constexpr std::array<CheckOutcome, 5> Checks{CheckOutcome::None, CheckOutcome::Fit,
                                                 CheckOutcome::Unfit, CheckOutcome::Interrupted,
                                                 CheckOutcome::Unjudged};
    p.Checked = FromText(c.value(6), Checks, CheckText).value_or(CheckOutcome::None);
    // Must run before the attempts are looked at below, since it is what reads a written count.
    NotesFromText(c.value(7), p);
    // One attempt is not written down.
    if (p.Addressed != Addressing::None && p.Attempts == 0)
        p.Attempts = 1;
    return p;
}

}  // namespace

bool BusSheet::Fit() const {
    // all_of is true for an empty list, so a sheet without panels has to be ruled out first.
    return !Panels.empty() && std::all_of(Panels.begin(), Panels.end(), PanelFit);
}

QString AddressingText(Addressing addressing) {
    switch (addressing) {
        case Addressing::Unconfirmed:
            return QStringLiteral("не подтверждён");
        case Addressing::Confirmed:
            return QStringLiteral("назначен");
        case Addressing::None:
            break;
    }
    return QStringLiteral("—");
}

QString CheckText(CheckOutcome outcome) {
    switch (outcome) {
        case CheckOutcome::Fit:
            return QStringLiteral("годен");
        case CheckOutcome::Unfit:
            return QStringLiteral("не годен");
        case CheckOutcome::Interrupted:
            return QStringLiteral("прервана");
        case CheckOutcome::Unjudged:
            return QStringLiteral("без оценки");
        case CheckOutcome::None:
            break;
    }
    return QStringLiteral("—");
}

QString SheetVerdictText(const BusSheet& sheet) {
    return sheet.Fit() ? QStringLiteral("годен") : QStringLiteral("не годен");
}

// The plan's position wins over number and serial. Without one, index 2 with serial A7 gives
// "табло 3 (серийный номер A7)". An index beyond the panels throws, because of at().
QString PanelName(const BusSheet& sheet, std::size_t index) {
    const SheetPanel& p = sheet.Panels.at(index);
    if (!p.Position.isEmpty())
        return QStringLiteral("«") + p.Position + QStringLiteral("»");
    QString name = QStringLiteral("табло %1").arg(index + 1);
    if (!p.Serial.isEmpty())
        name += QStringLiteral(" (серийный номер %1)").arg(p.Serial);
    return name;
}

QString SheetAddressText(int address) {
    // The sign is tested before the cast, which would turn -1 into 255.
    return address < 0 ? QStringLiteral("—") : AddressListText(static_cast<uint8_t>(address));
}

QByteArray BusSheetCsv(const BusSheet& sheet) {
    return ReportCsvFile(Header(sheet), Columns, Rows(sheet));
}

QByteArray BusSheetHtml(const BusSheet& sheet) {
    std::vector<HeaderField> header = Header(sheet);
    // The title heads the page; an interruption is told in words of its own.
    header.erase(header.begin());
    // Header adds the interruption under this same condition, so the last field is that one and
    // not the panel count.
    if (!sheet.Interruption.isEmpty())
        header.pop_back();
    return ReportHtmlPage(Title(sheet), sheet.Started, header, sheet.Interruption.isEmpty(),
                          Columns, Rows(sheet), Signatures(sheet));
}

std::optional<BusSheet> BusSheetFromCsv(const QByteArray& csv, QString& error) {
    const QString text = CsvFileText(csv);
    BusSheet sheet;
    bool started = false;
    // The duration is added to the start time, so the date must come first in the file, as Header
    // writes it. Fields not named here, such as the verdict, are skipped.
    for (const HeaderField& f : ReportCsvHeader(text)) {
        if (f.Name == QStringLiteral("Объект"))
            sheet.Site = f.Value;
        else if (f.Name == QStringLiteral("Заказчик"))
            sheet.Customer = f.Value;
        else if (f.Name == QStringLiteral("Оператор"))
            sheet.Operator = f.Value;
        else if (f.Name == QStringLiteral("Версия консоли"))
            sheet.ConsoleVersion = f.Value;
        else if (f.Name == QStringLiteral("Порт"))
            sheet.Ports = f.Value.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        else if (f.Name == QStringLiteral("Дата"))
            started = (sheet.Started = ReportTimeFromText(f.Value)).isValid();
        else if (f.Name == QStringLiteral("Длительность"))
            sheet.Ended = sheet.Started.addSecs(SecondsOf(f.Value));
        else if (f.Name == QStringLiteral("Отчёт неполный"))
            sheet.Interruption = f.Value;
    }
    // The first empty line ends the header: the "\n" of one CRLF followed directly by another
    // CRLF. Without it there are no rows, and the file is refused below.
    const qsizetype table = text.indexOf(QStringLiteral("\n\r\n"));
    std::vector<CsvRow> rows =
        table < 0 ? std::vector<CsvRow>{} : CsvRows(text.mid(table + 1), u'\t');
    // A sheet needs a valid date, at least one port and exactly these column headings. A table
    // with headings but no panels is accepted.
    if (!started || sheet.Ports.isEmpty() || rows.empty() || rows.front().Cells != Columns) {
        error = QStringLiteral("это не лист шины");
        return std::nullopt;
    }
    // Row 0 holds the column headings.
    for (std::size_t i = 1; i < rows.size(); ++i)
        sheet.Panels.push_back(PanelFromCells(rows[i].Cells));
    // Reached when the file has no duration field; the sheet then ends when it started.
    if (!sheet.Ended.isValid())
        sheet.Ended = sheet.Started;
    return sheet;
}

}  // namespace dln7w
