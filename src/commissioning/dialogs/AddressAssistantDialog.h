#pragma once
// "Назначение адресов": a thin view over the address assistant and the bus's sheet. Keyboard
// first: the serial number is typed or scanned (a scanner types it and presses Enter) and
// Enter sends the new address; to each question Enter answers yes and Esc no.

#include <QDialog>

#include "commissioning/AddressAssistant.h"
#include "commissioning/dialogs/DialogSupport.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dln7w {

class BusSheetFields;
class DisplayPicture;

// Thread safety: owner (user-interface) thread only.
class AddressAssistantDialog final : public QDialog {
    Q_OBJECT

  public:
    // Begins the assistant's work on the bus (the sheet goes on); closing the dialog ends it.
    AddressAssistantDialog(AddressAssistant& assistant, BusWork& work, QWidget* parent = nullptr);
    ~AddressAssistantDialog() override;

    BusSheetFields& SheetFields() { return *fields_; }

  public slots:
    // Esc: "no" to a pending question; otherwise the work ends and the dialog closes.
    void reject() override;

  private:
    void CreateEntry();
    void CreateQuestion();
    void CreateBottom();
    void Submit(AddressAssistant::Reuse reuse);
    void ShowListForm();
    void Refresh();
    void ShowEntry(bool entry);
    void ShowQuestion();
    void ShowPanels();
    void SaveAs();

    AddressAssistant& assistant_;
    BusWork& work_;
    BusSheetFields* fields_ = nullptr;
    QLabel* lblPrompt_ = nullptr;
    QLineEdit* edSerial_ = nullptr;
    QLineEdit* edNewAddress_ = nullptr;
    QLabel* lblListForm_ = nullptr;
    QPushButton* btnSkip_ = nullptr;
    QPushButton* btnAssign_ = nullptr;
    QLabel* lblRefusal_ = nullptr;
    QPushButton* btnOverride_ = nullptr;
    QWidget* question_ = nullptr;
    DisplayPicture* picture_ = nullptr;
    QLabel* lblQuestion_ = nullptr;
    QPushButton* btnYes_ = nullptr;
    QPushButton* btnNo_ = nullptr;
    std::array<QPushButton*, 4> btnHelp_{};  // by AddressAssistant::Help
    QListWidget* lstPanels_ = nullptr;
    QLabel* lblOutcome_ = nullptr;
    QPushButton* btnSaveAs_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    int shownStage_ = -1;    // the stage the entry was last set up for
    int shownPlanned_ = -1;  // ... and the planned panel (-1: none)
};

}  // namespace dln7w
