#include "loadtest/dialog/LoadTestDialog.h"

#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>

#include "common/WholeNumber.h"
#include "forms/FormWidgets.h"
#include "forms/WholeNumberFieldFilter.h"

namespace dln7w {
namespace {

constexpr int ClientWidth = 282;
constexpr int ClientHeight = 186;
constexpr int BottomHeight = 41;
constexpr int DefaultStartValue = 88;
constexpr int StartValueDigits = 3;
constexpr Qt::Alignment RightAligned = Qt::AlignRight | Qt::AlignVCenter;

// Swallows the keyboard's clipboard commands (copy, cut, paste, select all, undo, redo).
class NoClipboardKeys final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

bool IsClipboardCommand(const QKeyEvent& event) {
    return event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) ||
           event.matches(QKeySequence::Paste) || event.matches(QKeySequence::SelectAll) ||
           event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo);
}

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(geometry);
    spin->setRange(INT_MIN, INT_MAX);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setContextMenuPolicy(Qt::NoContextMenu);
    spin->installEventFilter(new NoClipboardKeys(spin));
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptDrops(false);
    }
    return spin;
}

bool NoClipboardKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        return IsClipboardCommand(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

}  // namespace

LoadTestDialog::LoadTestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmTest"));
    setWindowTitle(QStringLiteral("Тестирование"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFont());
    setFixedSize(ClientWidth, ClientHeight);
    CreateOptions();
    CreateBottom();
    SetTabOrder();
}

void LoadTestDialog::CreateOptions() {
    gbOptions_ = new QGroupBox(QStringLiteral(" Нагрузка "), this);
    gbOptions_->setObjectName(QStringLiteral("gbOptions"));
    gbOptions_->setCheckable(true);
    gbOptions_->setGeometry(0, 0, ClientWidth, ClientHeight - BottomHeight);

    PlaceLabel(gbOptions_, "lblInterval", QStringLiteral("Интервал посылки команды (мс) : "),
               {12, 23, 175, 13}, RightAligned);
    edInterval_ = MakeSpinEdit(gbOptions_, "edInterval", {192, 20, 57, 21});
    edInterval_->setValue(1000);
    PlaceLabel(gbOptions_, "lblPauseInterval", QStringLiteral("Пауза между пакетами (мс) :"),
               {38, 47, 146, 13}, RightAligned);
    edPause_ = MakeSpinEdit(gbOptions_, "edPause", {192, 44, 57, 21});
    edPause_->setValue(3);
    PlaceLabel(gbOptions_, "lblDisplay", QStringLiteral("Индикация :"), {121, 72, 63, 13},
               RightAligned);
    edDisplay_ = new QLineEdit(QStringLiteral("88"), gbOptions_);
    edDisplay_->setObjectName(QStringLiteral("edDisplay"));
    edDisplay_->setGeometry(192, 69, 57, 21);
    edDisplay_->setMaxLength(StartValueDigits);
    edDisplay_->installEventFilter(new WholeNumberFieldFilter(edDisplay_));

    auto* rgColor = new QGroupBox(QStringLiteral(" Цвет "), gbOptions_);
    rgColor->setObjectName(QStringLiteral("rgColor"));
    rgColor->setGeometry(58, 96, 176, 38);
    rbRed_ = new QRadioButton(QStringLiteral("Красный"), rgColor);
    rbRed_->setObjectName(QStringLiteral("rbRed"));
    rbRed_->setGeometry(8, 16, 80, 17);
    rbGreen_ = new QRadioButton(QStringLiteral("Зеленый"), rgColor);
    rbGreen_->setObjectName(QStringLiteral("rbGreen"));
    rbGreen_->setGeometry(90, 16, 80, 17);
    rbRed_->setChecked(true);
}

void LoadTestDialog::CreateBottom() {
    auto* pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setGeometry(0, ClientHeight - BottomHeight, ClientWidth, BottomHeight);
    btnOk_ = new QPushButton(QStringLiteral("ОК"), pBottom);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setGeometry(118, 8, 75, 25);
    btnOk_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Отмена"), pBottom);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setGeometry(198, 8, 75, 25);
    // Esc rejects a QDialog already; the buttons close it with their results.
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void LoadTestDialog::SetTabOrder() {
    setTabOrder(gbOptions_, edInterval_);
    setTabOrder(edInterval_, edPause_);
    setTabOrder(edPause_, edDisplay_);
    setTabOrder(edDisplay_, rbRed_);
    setTabOrder(rbRed_, rbGreen_);
    setTabOrder(rbGreen_, btnOk_);
    setTabOrder(btnOk_, btnCancel_);
}

void LoadTestDialog::Load(const LoadTestSettings& settings) {
    gbOptions_->setChecked(settings.Enabled);
    edInterval_->setValue(settings.IntervalMs);
    edPause_->setValue(settings.PauseMs);
    (settings.Color == 1 ? rbGreen_ : rbRed_)->setChecked(true);
    // A stored number longer than the field takes when typing (pasted "-1" is 65535) is shown
    // whole, so that OK alone never changes it.
    const QString start = QString::number(settings.StartValue);
    edDisplay_->setMaxLength(std::max<int>(StartValueDigits, static_cast<int>(start.size())));
    edDisplay_->setText(start);
}

LoadTestSettings LoadTestDialog::Values() {
    // Text typed but not yet taken by the spin boxes counts, as it does on leaving them.
    edInterval_->interpretText();
    edPause_->interpretText();
    LoadTestSettings values;
    values.Enabled = gbOptions_->isChecked();
    values.IntervalMs = edInterval_->value();
    values.PauseMs = edPause_->value();
    values.Color = rbGreen_->isChecked() ? 1 : 0;
    values.StartValue =
        static_cast<uint16_t>(WholeNumberOr(edDisplay_->text().toStdString(), DefaultStartValue));
    return values;
}

std::optional<LoadTestSettings> AskLoadTestSettings(QWidget* parent,
                                                    const LoadTestSettings& current) {
    LoadTestDialog dialog(parent);
    dialog.Load(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Values();
}

}  // namespace dln7w
