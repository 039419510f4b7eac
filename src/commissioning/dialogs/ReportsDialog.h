#pragma once
// "Отчёты": the saved commissioning reports, newest first, each with its bus, result and panel
// count; Enter opens the one chosen, and a bus's sheet can be taken up again.

#include <QDialog>

#include "commissioning/BusWork.h"
#include "commissioning/ReportArchive.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "commissioning/dialogs/PanelCheckDialog.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class ReportsDialog final : public QDialog {
    Q_OBJECT

  public:
    ReportsDialog(ReportArchive& archive, BusWork& work, FileOpener open, LogLine log,
                  QWidget* parent = nullptr);

    // Reads the folder again.
    void Reload();

  private:
    void Open(bool csv);
    void Continue();
    void ChoiceChanged();
    const ReportListing* Chosen() const;

    ReportArchive& archive_;
    BusWork& work_;
    FileOpener open_;
    LogLine log_;
    std::vector<ReportListing> reports_;
    QTreeWidget* twReports_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* btnOpen_ = nullptr;
    QPushButton* btnOpenCsv_ = nullptr;
    QPushButton* btnContinue_ = nullptr;
};

}  // namespace dln7w
