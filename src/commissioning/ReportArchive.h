#pragma once
// Where commissioning reports are kept: each report as a pair of files (CSV and HTML) in the
// report folder, and a copy wherever the operator asks.

#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "commissioning/Report.h"
#include "platform/ReportFolder.h"

namespace dln7w {

// How saving a report went.
struct SavedReport {
    bool Saved = false;
    QString HtmlPath;
    QString CsvPath;
    QString Error;  // for the operator, when not saved
};

// A report pair found in the folder.
struct ReportListing {
    QString Name;  // the pair's name without extension: "2026-12-14_10-33-38_check-012"
    QDateTime Time;
    QString Title;  // "Проверка табло 12", "Назначение адресов"
    QString HtmlPath;
    QString CsvPath;  // empty when that half is missing
};

// Thread safety: owner thread only.
class ReportArchive {
  public:
    // `folder`: the report folder (the user's own by default; tests give a scratch one).
    explicit ReportArchive(std::string folder = DefaultReportFolder());

    QString Folder() const;

    // Writes the pair into the folder under a new name made of the report's start time and
    // kind; never replaces a file. On failure nothing of the pair is left behind.
    SavedReport Save(const Report& report);
    // Writes the HTML page to `htmlPath` and the CSV beside it (same name, ".csv"), replacing
    // what is there.
    SavedReport SaveAs(const Report& report, const QString& htmlPath);

    // The reports in the folder, newest first.
    std::vector<ReportListing> List();

  private:
    bool OpenFolder(FileError& error);

    std::string path_;
    ReportFolder folder_;
};

}  // namespace dln7w
