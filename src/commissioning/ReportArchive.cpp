/*
 * Keeps reports as pairs of a CSV and an HTML page under one name in a folder, and lists them
 * again from that folder. The name carries the time, the kind and the panel or port; List takes
 * these from the name and the rest from the CSV header. Saving, replacing and reading by name all
 * open the folder first, since the file operations and paths go through the shared folder_. SaveAs
 * alone writes outside it, to a path the caller gives.
 */
#include "commissioning/ReportArchive.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

#include "commissioning/CsvText.h"
#include "commissioning/ReportPage.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

// The bare stem counts as the first try, so the suffixes run from "-2" to "-100".
constexpr int MaxNameTries = 100;
// A report's CSV is a few kilobytes; a sheet of a large site some hundred.
constexpr std::size_t MaxCsvBytes = std::size_t{16} << 20;

// Both writes and parses the time in file names, and the pattern in List expects this shape;
// changing one without the others would hide existing reports.
const QString StampFormat = QStringLiteral("yyyy-MM-dd_hh-mm-ss");

QString ReasonText(const FileError& error) {
    return QString::fromStdString(error.Path + ": " + SystemReasonText(error.Errno));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The first field of that name; a missing field and an empty one both give "".
QString Value(const std::vector<HeaderField>& header, const QString& name) {
    for (const HeaderField& f : header) {
        if (f.Name == name)
            return f.Value;
    }
    return QString();
}

// What the name says of a pair; the rest comes from its CSV.
void FromName(const QRegularExpressionMatch& match, ReportListing& entry) {
    entry.Time = QDateTime::fromString(match.captured(1), StampFormat);
    const QString kind = match.captured(2);
    if (kind.startsWith(QStringLiteral("bus-"))) {
        entry.Kind = ReportKind::BusSheet;
        // Skips the four characters of "bus-": "bus-COM3" leaves "COM3".
        entry.Bus = kind.mid(4);
        entry.Title = QStringLiteral("Лист шины ") + entry.Bus;
    } else if (kind == QStringLiteral("addresses")) {
        entry.Kind = ReportKind::Addressing;
        entry.Title = QStringLiteral("Назначение адресов");
    } else {
        entry.Kind = ReportKind::PanelCheck;
        // "005" in the name becomes 5 and is shown as "05"; "012" as "12".
        entry.Title = QStringLiteral("Проверка табло %1")
                          .arg(match.captured(3).toInt(), 2, 10, QLatin1Char('0'));
        entry.Panels = 1;
    }
}

}  // namespace

// Gives names such as "2026-12-14_10-33-38_bus-COM241". List recognises only ports written as COM
// and one to three digits.
QString BusSheetStem(const QDateTime& started, const QString& port) {
    return started.toString(StampFormat) + QStringLiteral("_bus-") + port;
}

ReportArchive::ReportArchive(std::string folder) : path_(std::move(folder)) {}

QString ReportArchive::Folder() const {
    return QString::fromStdString(path_);
}

bool ReportArchive::OpenFolder(FileError& error) {
    // Opened afresh each time: the folder may have been removed or replaced meanwhile.
    return folder_.Open(path_, error);
}

// Only builds the answer and checks no file, so it is called once both files are written.
SavedReport ReportArchive::Saved(const QString& name) const {
    SavedReport saved;
    saved.Saved = true;
    saved.Name = name;
    saved.CsvPath = QString::fromStdString(folder_.FilePath(Utf8(name + QStringLiteral(".csv"))));
    saved.HtmlPath = QString::fromStdString(folder_.FilePath(Utf8(name + QStringLiteral(".html"))));
    return saved;
}

SavedReport ReportArchive::Save(const Report& report) {
    // "2026-12-14_10-33-38_check-012"
    const QString stem =
        report.Started.toString(StampFormat) +
        QStringLiteral("_check-%1").arg(report.PanelAddress, 3, 10, QLatin1Char('0'));
    return SaveNew(stem, ReportCsv(report), ReportHtml(report));
}

// Never settles for half a name: both files must be new under the same one. If the stem's CSV is
// free but its page exists, the new CSV is removed and "-2" is tried for both.
SavedReport ReportArchive::SaveNew(const QString& stem, const QByteArray& csv,
                                   const QByteArray& html) {
    SavedReport saved;
    FileError error;
    if (!OpenFolder(error)) {
        saved.Error = ReasonText(error);
        return saved;
    }
    for (int n = 1; n <= MaxNameTries; ++n) {
        const QString name = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        const std::string csvName = Utf8(name + QStringLiteral(".csv"));
        const std::string htmlName = Utf8(name + QStringLiteral(".html"));
        if (!folder_.WriteNew(csvName, csv.toStdString(), error)) {
            // Only a taken name is worth another try; any other failure would meet the next name
            // as well.
            if (error.Errno == EEXIST)
                continue;
            break;
        }
        if (!folder_.WriteNew(htmlName, html.toStdString(), error)) {
            folder_.Remove(csvName);  // half a pair is no report
            if (error.Errno == EEXIST)
                continue;
            break;
        }
        return Saved(name);
    }
    // Reached after a failure that ended the loop or when all the names were taken; error then
    // holds the last reason.
    saved.Error = ReasonText(error);
    return saved;
}

SavedReport ReportArchive::Replace(const QString& name, const QByteArray& csv,
                                   const QByteArray& html) {
    SavedReport saved;
    FileError error;
    // The chain stops at the first failure, so error describes the step that failed.
    if (!OpenFolder(error) ||
        !folder_.Replace(Utf8(name + QStringLiteral(".csv")), csv.toStdString(), error) ||
        !folder_.Replace(Utf8(name + QStringLiteral(".html")), html.toStdString(), error)) {
        saved.Error = ReasonText(error);
        return saved;
    }
    return Saved(name);
}

SavedReport ReportArchive::SaveAs(const QByteArray& csv, const QByteArray& html,
                                  const QString& htmlPath) {
    SavedReport saved;
    QString csvPath = htmlPath;
    const QRegularExpression extension(QStringLiteral("\\.html?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // "report.HTM" gives "report.csv"; a name with another ending keeps it, so "report.txt" gives
    // "report.txt.csv".
    csvPath.replace(extension, QString());
    csvPath += QStringLiteral(".csv");
    FileError error;
    if (!WriteWholeFile(Utf8(htmlPath), html.toStdString(), error) ||
        !WriteWholeFile(Utf8(csvPath), csv.toStdString(), error)) {
        saved.Error = ReasonText(error);
        return saved;
    }
    saved.Saved = true;
    saved.HtmlPath = htmlPath;
    saved.CsvPath = csvPath;
    return saved;
}

SavedReport ReportArchive::SaveAs(const Report& report, const QString& htmlPath) {
    return SaveAs(ReportCsv(report), ReportHtml(report), htmlPath);
}

// No value means that the folder could not be opened or the file not read; List then shows what
// the name alone tells.
std::optional<QByteArray> ReportArchive::ReadCsv(const QString& name) {
    FileError error;
    std::string bytes;
    if (!OpenFolder(error) ||
        !folder_.Read(Utf8(name + QStringLiteral(".csv")), MaxCsvBytes, bytes, error))
        return std::nullopt;
    return QByteArray::fromStdString(bytes);
}

std::vector<ReportListing> ReportArchive::List() {
    std::vector<ReportListing> entries;
    FileError error;
    if (!OpenFolder(error))
        return entries;
    // Files with other names are passed over. The optional group 4 is the "-n" of a repeated name,
    // group 5 the extension.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})_(addresses|check-(\\d{3})|bus-COM\\d{1,3})(-"
        "\\d+)?\\.(csv|html)$"));
    std::map<QString, ReportListing> pairs;
    for (const auto& file : folder_.Files()) {
        const QString name = QString::fromStdString(file.Name);
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QString stem = name.left(name.lastIndexOf(u'.'));
        // Keyed by the name without extension, so the CSV and the page meet in one entry whichever
        // comes first. FromName runs for both and sets the same values.
        ReportListing& entry = pairs[stem];
        entry.Name = stem;
        FromName(match, entry);
        const QString path = QString::fromStdString(folder_.FilePath(file.Name));
        (match.captured(5) == QStringLiteral("html") ? entry.HtmlPath : entry.CsvPath) = path;
    }
    // A second pass, because ReadCsv opens folder_ again and should not do so while its files are
    // being walked.
    for (auto& [stem, entry] : pairs) {
        // The page makes a report: a CSV alone is not listed, while a page without its CSV is,
        // with "—" as its verdict.
        if (entry.HtmlPath.isEmpty())
            continue;
        entry.Verdict = QStringLiteral("—");
        if (const auto csv = entry.CsvPath.isEmpty() ? std::nullopt : ReadCsv(stem)) {
            const std::vector<HeaderField> header = ReportCsvHeader(CsvFileText(*csv));
            // The port in the CSV replaces the one from the name; a check's name has none, so this
            // is its only source.
            if (const QString port = Value(header, QStringLiteral("Порт")); !port.isEmpty())
                entry.Bus = port;
            if (const QString verdict = Value(header, QStringLiteral("Итог")); !verdict.isEmpty())
                entry.Verdict = verdict;
            // Without the flag a missing "Табло" would read as 0 and overwrite the 1 that FromName
            // set for a check.
            bool counted = false;
            const int panels = Value(header, QStringLiteral("Табло")).toInt(&counted);
            if (counted)
                entry.Panels = panels;
        }
        if (entry.Bus.isEmpty())
            entry.Bus = QStringLiteral("—");
        entries.push_back(std::move(entry));
    }
    // The name starts with the time; a later "-n" is a later report of the same second.
    std::sort(entries.begin(), entries.end(), [](const ReportListing& a, const ReportListing& b) {
        // Newest first. Within a second the longer name leads, so "-10" comes before "-9", which
        // comparing the text alone would turn round; the name without a suffix comes last.
        return a.Time != b.Time                 ? a.Time > b.Time
               : a.Name.size() != b.Name.size() ? a.Name.size() > b.Name.size()
                                                : a.Name > b.Name;
    });
    return entries;
}

}  // namespace dln7w
