#include "cli/SheetChoice.h"

#include <algorithm>

namespace dln7w::cli {

QString CheckNamedSheet(ReportArchive& archive, const CliOptions& options) {
    if (options.Sheet.isEmpty())
        return {};
    // Only a name the folder lists: nothing typed reaches a path of its own.
    const std::vector<ReportListing> listed = archive.List();
    const bool found = std::any_of(listed.begin(), listed.end(), [&](const ReportListing& r) {
        return r.Kind == ReportKind::BusSheet && r.Name == options.Sheet;
    });
    if (found)
        return {};
    return QStringLiteral("в папке отчётов %1 нет листа шины «%2»")
        .arg(archive.Folder(), options.Sheet);
}

QString TakeUpSheet(BusWork& work, const CliOptions& options, const QString& port,
                    const std::function<bool(const BusSheet&)>& ours) {
    if (options.NewSheet)
        return {};  // the session's work starts with a sheet of its own
    const std::optional<QString> name =
        options.Sheet.isEmpty() ? work.NewestSheet(port, ours) : std::optional(options.Sheet);
    return name ? work.ContinueSheet(*name) : QString();
}

QString SheetSavedText(const BusWork& work) {
    const SavedReport& saved = work.LastSave();
    return saved.Saved ? QStringLiteral("лист шины: ") + saved.HtmlPath
                       : QStringLiteral("лист шины не сохранён: ") + saved.Error;
}

}  // namespace dln7w::cli
