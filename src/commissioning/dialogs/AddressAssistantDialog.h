#pragma once
// "Назначение адресов": a thin view over the address assistant. Keyboard first: the new
// address is typed and Enter sends; to each question Enter answers yes and Esc no.

#include <QDialog>

#include "commissioning/AddressAssistant.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dln7w {

class DisplayPicture;

// Thread safety: owner (user-interface) thread only.
class AddressAssistantDialog final : public QDialog {
    Q_OBJECT

  public:
    // Begins a new session of `assistant` (one bus); closing the dialog finishes it.
    explicit AddressAssistantDialog(AddressAssistant& assistant, QWidget* parent = nullptr);
    ~AddressAssistantDialog() override;

  public slots:
    // Esc: "no" to a pending question; otherwise the session ends and the dialog closes.
    void reject() override;

  private:
    void CreateEntry();
    void CreateQuestion();
    void CreateBottom();
    void Submit();
    void ShowListForm();
    void Refresh();
    // The question of the current stage, its answers and the picture that goes with it.
    void ShowQuestion();
    void SaveAs();

    AddressAssistant& assistant_;
    QLineEdit* edNewAddress_ = nullptr;
    QLabel* lblListForm_ = nullptr;
    QComboBox* cbCurrent_ = nullptr;
    QPushButton* btnAssign_ = nullptr;
    QLabel* lblRefusal_ = nullptr;
    QWidget* question_ = nullptr;
    DisplayPicture* picture_ = nullptr;
    QLabel* lblQuestion_ = nullptr;
    QPushButton* btnYes_ = nullptr;
    QPushButton* btnNo_ = nullptr;
    QListWidget* lstPanels_ = nullptr;
    QLabel* lblOutcome_ = nullptr;
    QPushButton* btnSaveAs_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    int shownPanels_ = 0;  // panels in the list when it was last shown
};

}  // namespace dln7w
