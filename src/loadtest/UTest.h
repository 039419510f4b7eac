#pragma once
// The load-test dialog "Тестирование" and the action that runs it.

#include <QDialog>
#include <QObject>

#include "loadtest/LoadTest.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace dln7w {

// Swallows the keyboard's clipboard commands (copy, cut, paste, select all, undo, redo).
class TNoClipboardKeyFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Thread safety: owner (user-interface) thread only.
class TfmTest : public QDialog {
    Q_OBJECT

  public:
    explicit TfmTest(QWidget* parent = nullptr);

    // The controls take the settings.
    void Load(const LoadTestSettings& settings);
    // The settings the controls hold; edDisplay by the whole-number rule, 88 when it is
    // not a whole number, kept in 16 bits.
    LoadTestSettings Values();

    QGroupBox* gbOptions;
    QLabel* lblInterval;
    QSpinBox* edInterval;
    QLabel* lblPauseInterval;
    QSpinBox* edPause;
    QLabel* lblDisplay;
    QLineEdit* edDisplay;
    QGroupBox* rgColor;
    QRadioButton* rbRed;    // radio index 0
    QRadioButton* rbGreen;  // radio index 1
    QWidget* pBottom;
    QPushButton* btnOk;
    QPushButton* btnCancel;

  private:
    void CreateOptions();
    void CreateBottom();
    void SetTabOrder();
};

// Stops both timers, stores the dialog's values in the settings, Countdown := 0, and
// applies them (the accept path of the dialog).
void StoreLoadTest(TfmTest& dialog, TLoadTest& test);

// Shows the dialog modally over `parent`, loaded from `test.Settings`; on OK stores and
// applies the values. Returns whether the operator accepted.
bool RunLoadTestDialog(QWidget* parent, TLoadTest& test);

}  // namespace dln7w
