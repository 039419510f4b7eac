#pragma once
// The load-test dialog "Тестирование": the operator switches the load test on or off and sets
// its interval, pause, colour and start number.

#include <optional>

#include <QDialog>

#include "loadtest/LoadTestScheduler.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class LoadTestDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit LoadTestDialog(QWidget* parent = nullptr);

    // The controls take the settings.
    void Load(const LoadTestSettings& settings);
    // The settings the controls hold; edDisplay by the whole-number rule, 88 when it is not a
    // whole number, kept in 16 bits.
    LoadTestSettings Values();

  private:
    void CreateOptions();
    void CreateBottom();
    void SetTabOrder();

    QGroupBox* gbOptions_ = nullptr;
    QSpinBox* edInterval_ = nullptr;
    QSpinBox* edPause_ = nullptr;
    QLineEdit* edDisplay_ = nullptr;
    QRadioButton* rbRed_ = nullptr;    // radio index 0
    QRadioButton* rbGreen_ = nullptr;  // radio index 1
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

// Shows the dialog modally over `parent`, loaded with `current`; the settings it holds when the
// operator accepts, nothing when they cancel.
std::optional<LoadTestSettings> AskLoadTestSettings(QWidget* parent,
                                                    const LoadTestSettings& current);

}  // namespace dln7w
