#pragma once
// Where commissioning reports are kept: each report as a pair of files (CSV and HTML) in the
// report folder, and a copy wherever the operator asks.

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "commissioning/Report.h"
#include "platform/ReportFolder.h"

namespace dln7w {

// How saving a report went.
struct SavedReport {
    bool Saved = false;
    QString Name;  // the pair's name in the folder, without extension
    QString HtmlPath;
    QString CsvPath;
    QString Error;  // for the operator, when not saved
};

enum class ReportKind : uint8_t {
    PanelCheck,  // one panel's check, step by step
    BusSheet,    // the sheet of a bus: its panels, addressed and checked
    Addressing,  // an addressing session of an older console
};

// A report pair found in the folder.
struct ReportListing {
    QString Name;  // the pair's name without extension: "2026-12-14_10-33-38_check-012"
    QDateTime Time;
    ReportKind Kind = ReportKind::PanelCheck;
    QString Title;    // "Проверка табло 12", "Лист шины COM241"
    QString Bus;      // the port, "—" when the file does not say
    QString Verdict;  // "годен", "не годен", … ("—" when the file does not say)
    int Panels = -1;  // how many panels it covers; -1: not told
    QString HtmlPath;
    QString CsvPath;  // empty when that half is missing
};

// Thread safety: owner thread only.
class ReportArchive {
  public:
    // `folder`: the report folder (the user's own by default; tests give a scratch one).
    explicit ReportArchive(std::string folder = DefaultReportFolder());

    QString Folder() const;

    // Writes a check's pair into the folder under a new name made of its start time and panel;
    // never replaces a file. On failure nothing of the pair is left behind.
    SavedReport Save(const Report& report);
    // Writes a pair under a new name made of `stem` ("2026-12-14_10-33-38_bus-COM241", "-2" …
    // added while taken), never replacing a file.
    SavedReport SaveNew(const QString& stem, const QByteArray& csv, const QByteArray& html);
    // Replaces the pair `name` (made by SaveNew) with new contents, each file whole.
    SavedReport Replace(const QString& name, const QByteArray& csv, const QByteArray& html);
    // Writes the HTML page to `htmlPath` and the CSV beside it (same name, ".csv"), replacing
    // what is there.
    SavedReport SaveAs(const QByteArray& csv, const QByteArray& html, const QString& htmlPath);
    SavedReport SaveAs(const Report& report, const QString& htmlPath);

    // The reports in the folder, newest first, with what their CSV says of them.
    std::vector<ReportListing> List();
    // The CSV of the pair `name`; nothing when it cannot be read.
    std::optional<QByteArray> ReadCsv(const QString& name);

  private:
    bool OpenFolder(FileError& error);
    SavedReport Saved(const QString& name) const;

    std::string path_;
    ReportFolder folder_;
};

// A bus sheet's pair name for its start time and port: "2026-12-14_10-33-38_bus-COM241".
QString BusSheetStem(const QDateTime& started, const QString& port);

}  // namespace dln7w
