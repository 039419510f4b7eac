#pragma once
// "Проверка табло": a thin view over the panel check. Keyboard first: Enter = as shown,
// N or Backspace = defect (with an optional note), R = send again, Esc = stop; N and R at
// their places on a Russian layout too.

#include <QDialog>

#include "commissioning/PanelCheck.h"
#include "commissioning/dialogs/DialogSupport.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace dln7w {

class BusSheetFields;
class DisplayPicture;

// Thread safety: owner (user-interface) thread only.
class PanelCheckDialog final : public QDialog {
    Q_OBJECT

  public:
    PanelCheckDialog(PanelCheck& check, BusWork& work, FileOpener open, LogLine log,
                     QWidget* parent = nullptr);
    ~PanelCheckDialog() override;

  public slots:
    // Esc: stops a running check (the report is kept); otherwise closes the dialog.
    void reject() override;

  private:
    QWidget* CreateSetup();
    QWidget* CreateStep();
    QWidget* CreateEnd();
    void AddShortcuts();
    void Start();
    void Judge(PanelCheck::Verdict verdict);
    void Refresh();
    void ShowStep();
    void ShowEnd();
    void OpenReport();
    void SaveAs();

    PanelCheck& check_;
    BusWork& work_;
    FileOpener open_;
    LogLine log_;
    QStackedWidget* pages_ = nullptr;
    QWidget* setup_ = nullptr;
    QWidget* step_ = nullptr;
    QWidget* end_ = nullptr;
    BusSheetFields* fields_ = nullptr;
    QSpinBox* spAddress_ = nullptr;
    QLabel* lblAddressList_ = nullptr;
    QCheckBox* cbAutomatic_ = nullptr;
    QSpinBox* spInterval_ = nullptr;
    QLabel* lblRefusal_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QLabel* lblStep_ = nullptr;
    DisplayPicture* picture_ = nullptr;
    QLabel* lblExpected_ = nullptr;
    QLabel* lblQuestion_ = nullptr;
    QLabel* lblTally_ = nullptr;
    QPushButton* btnAsShown_ = nullptr;
    QPushButton* btnDefect_ = nullptr;
    QPushButton* btnResend_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QLabel* lblOutcome_ = nullptr;
    QListWidget* lstRemarks_ = nullptr;  // the steps judged defective, with their notes
    QPushButton* btnOpen_ = nullptr;
    QPushButton* btnSaveAs_ = nullptr;
    QPushButton* btnAgain_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

}  // namespace dln7w
