/*
 * Writes table rows as CSV and reads CSV files back. Writing quotes each cell, joins a row with
 * CsvLine and encodes the text with ReportCsvBytes. Reading runs the other way: CsvFileText finds
 * the encoding, CsvSeparatorOf picks the separator from the first line, and CsvRows splits the
 * text into rows that keep their line numbers for messages. The guard put before formula signs on
 * writing is taken off on reading, so the two sides must agree on those signs.
 */
#include "commissioning/CsvText.h"

#include <algorithm>
#include <array>

#include <QStringDecoder>

#include "commissioning/ReportText.h"

namespace dln7w {

namespace {

// A cell that a spreadsheet would take for a formula starts with one of these (a tab or a
// carriage return in front never gets this far); a leading apostrophe makes it text.
bool FormulaSign(QChar c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

bool LooksLikeFormula(const QString& text) {
    return !text.isEmpty() && FormulaSign(text.front());
}

// The sign is tested on the text after ReportText, as that is what gets written. -5 becomes "'-5"
// and a"b becomes "a""b".
QString CsvCell(const QString& raw) {
    const QString text = ReportText(raw);
    QString cell = LooksLikeFormula(text) ? QStringLiteral("'") + text : text;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + cell + QStringLiteral("\"");
}

// Windows-1251 from 0x80 to 0xBF; 0xC0..0xFF are А..я in order.
constexpr std::array<char16_t, 64> Cp1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

QString FromCp1251(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            text += QChar(c);
        } else if (c < 0xC0) {
            text += QChar(Cp1251High[c - 0x80]);
        } else {
            // 0xE0 gives 0x0410 + 0x20 = 0x0430, the small а.
            text += QChar(static_cast<char16_t>(0x0410 + (c - 0xC0)));
        }
    }
    return text;
}

QString Decode(QStringConverter::Encoding encoding, const QByteArray& bytes, bool& ok) {
    // Stateless makes a sequence cut off at the end of the bytes an error too, instead of being
    // held back for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    ok = !decoder.hasError();
    return text;
}

// Holds the text by reference, so the text must outlive the reader.
struct CsvReader {
    const QString& text;
    QChar separator;
    qsizetype at = 0;
    int line = 1;

    // The next cell; `rowEnds` tells whether it was the last of its row.
    QString Cell(bool& rowEnds) {
        QString cell;
        bool quoted = false;
        while (at < text.size()) {
            const QChar c = text.at(at++);
            if (quoted) {
                // A doubled quote must be tested before a closing one, or "a""b" would lose its
                // inner quote.
                if (c == u'"' && at < text.size() && text.at(at) == u'"') {
                    cell += c;
                    ++at;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    // A line break inside quotes belongs to the cell but still counts, so later
                    // rows keep their true line numbers.
                    line += c == u'\n' ? 1 : 0;
                    cell += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == separator) {
                rowEnds = false;
                return cell;
            } else if (c == u'\n') {
                ++line;
                break;
            } else if (c != u'\r') {
                // Outside quotes a carriage return is dropped, so CRLF and LF files read alike.
                cell += c;
            }
        }
        // The end of the text ends the row as well: "a;" gives "a" and then an empty cell, and an
        // unclosed quote takes in all that is left.
        rowEnds = true;
        return cell;
    }
};

// The apostrophe that CsvLine put in front of a formula sign goes again.
QString Unguarded(const QString& cell) {
    // Only an apostrophe before a formula sign goes: '-5 becomes -5, while 'abc stays as it is.
    return cell.size() > 1 && cell.front() == u'\'' && FormulaSign(cell.at(1)) ? cell.mid(1) : cell;
}

}  // namespace

QString CsvLine(const QStringList& cells, QChar separator) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& c : cells) quoted << CsvCell(c);
    return quoted.join(separator) + QStringLiteral("\r\n");
}

QByteArray ReportCsvBytes(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QString CsvFileText(const QByteArray& bytes) {
    bool ok = false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringConverter::Utf8, bytes.mid(3), ok);
    if (bytes.startsWith("\xFF\xFE"))
        return Decode(QStringConverter::Utf16LE, bytes.mid(2), ok);
    if (bytes.startsWith("\xFE\xFF"))
        return Decode(QStringConverter::Utf16BE, bytes.mid(2), ok);
    // Without a byte order mark UTF-8 is tried first, because it can fail; the Windows-1251
    // fallback accepts any bytes and would hide the difference.
    QString text = Decode(QStringConverter::Utf8, bytes, ok);
    return ok ? text : FromCp1251(bytes);
}

QChar CsvSeparatorOf(const QString& text) {
    // With no line break indexOf gives -1, and left(-1) is the whole text.
    const QString first = text.left(text.indexOf(u'\n'));
    QChar best = u'\t';
    qsizetype most = 0;
    for (const QChar candidate : {QChar(u'\t'), QChar(u';'), QChar(u',')}) {
        const std::vector<CsvRow> rows = CsvRows(first, candidate);
        const qsizetype cells = rows.empty() ? 0 : rows.front().Cells.size();
        // Strictly more cells are needed to win, so a tie goes to the earlier candidate: "1,5;2"
        // has two cells by semicolon and two by comma, and the semicolon stays.
        if (cells > most) {
            most = cells;
            best = candidate;
        }
    }
    return best;
}

std::vector<CsvRow> CsvRows(const QString& text, QChar separator) {
    std::vector<CsvRow> rows;
    CsvReader reader{text, separator};
    while (reader.at < text.size()) {
        CsvRow row;
        // Taken before the cells are read, since a quoted line break moves the reader's count on.
        row.Line = reader.line;
        bool rowEnds = false;
        while (!rowEnds) row.Cells << Unguarded(reader.Cell(rowEnds));
        const bool blank = std::all_of(row.Cells.begin(), row.Cells.end(),
                                       [](const QString& c) { return c.trimmed().isEmpty(); });
        // Blank rows are dropped, but their lines have been counted.
        if (!blank)
            rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace dln7w
