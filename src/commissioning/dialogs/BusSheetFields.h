#pragma once
// "Лист шины": the fields of the bus's sheet that the operator fills in (site, customer, own
// name), and what the address assistant or the check needs besides: the address new panels
// come with and the site plan, or the firmware version expected. Every change goes straight
// to the bus's work, which both dialogs share.

#include <QGroupBox>

#include "commissioning/BusWork.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class BusSheetFields final : public QGroupBox {
    Q_OBJECT

  public:
    enum class Extra { Addressing, Firmware };

    BusSheetFields(BusWork& work, Extra extra, QWidget* parent = nullptr);

    // Reads a plan file into the sheet and returns why it was refused ("" each when taken); the
    // outcome shows below the fields.
    QStringList ImportPlanFile(const QString& path);
    // Shows the work's values in the fields.
    void Refresh();
    // Whether a plan may be loaded or a new sheet begun now (not while a panel is asked about).
    void SetSheetChangesEnabled(bool enabled);

  private:
    void AddAddressingRow(QGridLayout& grid);
    void ChoosePlan();

    BusWork& work_;
    QLineEdit* edSite_ = nullptr;
    QLineEdit* edCustomer_ = nullptr;
    QLineEdit* edOperator_ = nullptr;
    QComboBox* cbFactory_ = nullptr;
    QLineEdit* edFirmware_ = nullptr;
    QLabel* lblPlan_ = nullptr;
    QPushButton* btnPlan_ = nullptr;
    QPushButton* btnNewSheet_ = nullptr;
    QString planStatus_;
};

}  // namespace dln7w
