#pragma once
// "Отчёты": the saved commissioning reports, newest first; Enter opens the one chosen.

#include <QDialog>

#include "commissioning/ReportArchive.h"
#include "commissioning/dialogs/PanelCheckDialog.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class ReportsDialog final : public QDialog {
    Q_OBJECT

  public:
    ReportsDialog(ReportArchive& archive, FileOpener open, LogLine log, QWidget* parent = nullptr);

    // Reads the folder again.
    void Reload();

  private:
    void Open(bool csv);

    ReportArchive& archive_;
    FileOpener open_;
    LogLine log_;
    std::vector<ReportListing> reports_;
    QTreeWidget* twReports_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* btnOpen_ = nullptr;
    QPushButton* btnOpenCsv_ = nullptr;
};

}  // namespace dln7w
