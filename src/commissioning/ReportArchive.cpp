#include "commissioning/ReportArchive.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

constexpr int MaxNameTries = 100;

const QString StampFormat = QStringLiteral("yyyy-MM-dd_hh-mm-ss");

// "2026-12-14_10-33-38_check-012", "2026-12-14_10-33-38_addresses", each with an optional
// "-2" … for reports begun in the same second.
QString BaseName(const Report& report) {
    QString name = report.Started.toString(StampFormat);
    if (report.Kind == ReportKind::Addressing)
        return name + QStringLiteral("_addresses");
    return name + QStringLiteral("_check-%1").arg(report.PanelAddress, 3, 10, QLatin1Char('0'));
}

QString ReasonText(const FileError& error) {
    return QString::fromStdString(error.Path + ": " + SystemReasonText(error.Errno));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

ReportArchive::ReportArchive(std::string folder) : path_(std::move(folder)) {}

QString ReportArchive::Folder() const {
    return QString::fromStdString(path_);
}

bool ReportArchive::OpenFolder(FileError& error) {
    // Opened afresh each time: the folder may have been removed or replaced meanwhile.
    return folder_.Open(path_, error);
}

SavedReport ReportArchive::Save(const Report& report) {
    SavedReport saved;
    FileError error;
    if (!OpenFolder(error)) {
        saved.Error = ReasonText(error);
        return saved;
    }
    const QByteArray csv = ReportCsv(report);
    const QByteArray html = ReportHtml(report);
    const QString base = BaseName(report);
    for (int n = 1; n <= MaxNameTries; ++n) {
        const QString stem = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        const std::string csvName = Utf8(stem + QStringLiteral(".csv"));
        const std::string htmlName = Utf8(stem + QStringLiteral(".html"));
        if (!folder_.WriteNew(csvName, csv.toStdString(), error)) {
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
        saved.Saved = true;
        saved.CsvPath = QString::fromStdString(folder_.FilePath(csvName));
        saved.HtmlPath = QString::fromStdString(folder_.FilePath(htmlName));
        return saved;
    }
    saved.Error = ReasonText(error);
    return saved;
}

SavedReport ReportArchive::SaveAs(const Report& report, const QString& htmlPath) {
    SavedReport saved;
    QString csvPath = htmlPath;
    const QRegularExpression html(QStringLiteral("\\.html?$"),
                                  QRegularExpression::CaseInsensitiveOption);
    csvPath.replace(html, QString());
    csvPath += QStringLiteral(".csv");
    FileError error;
    if (!WriteWholeFile(Utf8(htmlPath), ReportHtml(report).toStdString(), error) ||
        !WriteWholeFile(Utf8(csvPath), ReportCsv(report).toStdString(), error)) {
        saved.Error = ReasonText(error);
        return saved;
    }
    saved.Saved = true;
    saved.HtmlPath = htmlPath;
    saved.CsvPath = csvPath;
    return saved;
}

std::vector<ReportListing> ReportArchive::List() {
    std::vector<ReportListing> entries;
    FileError error;
    if (!OpenFolder(error))
        return entries;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})_(addresses|check-(\\d{3}))(-"
                       "\\d+)?\\.(csv|html)$"));
    std::map<QString, ReportListing> pairs;
    for (const auto& file : folder_.Files()) {
        const QString name = QString::fromStdString(file.Name);
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QString stem = name.left(name.lastIndexOf(u'.'));
        ReportListing& entry = pairs[stem];
        entry.Name = stem;
        entry.Time = QDateTime::fromString(match.captured(1), StampFormat);
        entry.Title = match.captured(3).isEmpty()
                          ? QStringLiteral("Назначение адресов")
                          : QStringLiteral("Проверка табло %1")
                                .arg(match.captured(3).toInt(), 2, 10, QLatin1Char('0'));
        const QString path = QString::fromStdString(folder_.FilePath(file.Name));
        (match.captured(5) == QStringLiteral("html") ? entry.HtmlPath : entry.CsvPath) = path;
    }
    for (auto& [stem, entry] : pairs) {
        if (!entry.HtmlPath.isEmpty())
            entries.push_back(std::move(entry));
    }
    // The name starts with the time; a later "-n" is a later report of the same second.
    std::sort(entries.begin(), entries.end(), [](const ReportListing& a, const ReportListing& b) {
        return a.Time != b.Time                 ? a.Time > b.Time
               : a.Name.size() != b.Name.size() ? a.Name.size() > b.Name.size()
                                                : a.Name > b.Name;
    });
    return entries;
}

}  // namespace dln7w
