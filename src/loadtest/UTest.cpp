/*
 * Builds the load-test dialog in code and moves the settings into its controls and back.
 * RunLoadTestDialog loads the controls from the test, runs the dialog modally and, on OK only,
 * passes it to StoreLoadTest, which stops the test, takes the new values and applies them. The
 * constructor sets the font before it creates any control and links the tab order last, because
 * both steps depend on what exists by then. Key filters on the inputs keep clipboard commands, and
 * in the start-number field other characters too, away from the widgets.
 */
#include "loadtest/UTest.h"

#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <climits>

#include "common/WholeNumber.h"
#include "loadtest/IntKeyFilter.h"

namespace dln7w {
namespace {

// The whole layout is in fixed pixels: the group box takes the upper 186 - 41 = 145 rows and the
// button strip the last 41, so a change of one height moves both.
constexpr int ClientWidth = 282;
constexpr int ClientHeight = 186;
constexpr int BottomHeight = 41;
constexpr int DefaultStartValue = 88;

// Matches by the platform's own key bindings, so alternatives to the Ctrl+letter forms, such as
// Shift+Insert for paste, count where the platform defines them.
bool IsClipboardCommand(const QKeyEvent& event) {
    return event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) ||
           event.matches(QKeySequence::Paste) || event.matches(QKeySequence::SelectAll) ||
           event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo);
}

// The labels end just before their inputs; a fallback font wider than Tahoma grows them to
// the left rather than clipping their text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int needed = label->sizeHint().width();
    // The right edge stays and the left one moves. A label at x 38, 146 wide, has its right edge
    // at 183; if the text needs 160, the left edge becomes 183 + 1 - 160 = 24.
    if (needed > geometry.width())
        geometry.setLeft(geometry.right() + 1 - needed);
    label->setGeometry(geometry);
    return label;
}

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(geometry);
    // A spin box starts with the range 0 to 99, which would clamp the 1000 ms default. The full
    // int range lets Load show any stored period unchanged.
    spin->setRange(INT_MIN, INT_MAX);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setContextMenuPolicy(Qt::NoContextMenu);
    // The filter goes on the spin box and not on its inner edit, because the edit passes the
    // keyboard focus to the spin box. The spin box is also the filter's parent and deletes it.
    spin->installEventFilter(new TNoClipboardKeyFilter(spin));
    // The inner edit has its own menu policy and takes drops by itself, so the setting on the spin
    // box does not cover it.
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptDrops(false);
    }
    return spin;
}

}  // namespace

bool TNoClipboardKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // True ends the event here, before the spin box sees it; false lets any other key through.
        return IsClipboardCommand(*static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

TfmTest::TfmTest(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmTest"));
    setWindowTitle(QStringLiteral("Тестирование"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Tahoma is rarely installed on Linux; Liberation Sans is the closest narrow fallback,
    // and the generic fallback (DejaVu Sans) is too wide for the fixed label widths.
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    // Has to come before CreateOptions: MakeLabel measures its text in the font inherited from the
    // dialog, and another font would give wrong label widths.
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);
    CreateOptions();
    CreateBottom();
    // Links controls from both parts, so both must have been created.
    SetTabOrder();
}

void TfmTest::CreateOptions() {
    gbOptions = new QGroupBox(QStringLiteral(" Нагрузка "), this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    // The check box in the title is the Enabled setting. Clearing it disables the inputs inside,
    // but Values still reads them, so the periods survive switching the test off.
    gbOptions->setCheckable(true);
    gbOptions->setGeometry(0, 0, ClientWidth, ClientHeight - BottomHeight);

    lblInterval = MakeLabel(gbOptions, "lblInterval",
                            QStringLiteral("Интервал посылки команды (мс) : "), {12, 23, 175, 13});
    edInterval = MakeSpinEdit(gbOptions, "edInterval", {192, 20, 57, 21});
    edInterval->setValue(1000);
    lblPauseInterval = MakeLabel(gbOptions, "lblPauseInterval",
                                 QStringLiteral("Пауза между пакетами (мс) :"), {38, 47, 146, 13});
    edPause = MakeSpinEdit(gbOptions, "edPause", {192, 44, 57, 21});
    edPause->setValue(3);
    lblDisplay =
        MakeLabel(gbOptions, "lblDisplay", QStringLiteral("Индикация :"), {121, 72, 63, 13});
    edDisplay = new QLineEdit(QStringLiteral("88"), gbOptions);
    edDisplay->setObjectName(QStringLiteral("edDisplay"));
    edDisplay->setGeometry(192, 69, 57, 21);
    // Three characters allow at most 999, so a typed number fits the 16 bits of StartValue.
    edDisplay->setMaxLength(3);
    edDisplay->installEventFilter(new WholeNumberFieldFilter(edDisplay));

    rgColor = new QGroupBox(QStringLiteral(" Цвет "), gbOptions);
    rgColor->setObjectName(QStringLiteral("rgColor"));
    rgColor->setGeometry(58, 96, 176, 38);
    rbRed = new QRadioButton(QStringLiteral("Красный"), rgColor);
    rbRed->setObjectName(QStringLiteral("rbRed"));
    rbRed->setGeometry(8, 16, 80, 17);
    rbGreen = new QRadioButton(QStringLiteral("Зеленый"), rgColor);
    rbGreen->setObjectName(QStringLiteral("rbGreen"));
    rbGreen->setGeometry(90, 16, 80, 17);
    // Radio buttons with the same parent exclude each other, so checking one clears the other.
    // Load and Values depend on this and look at one button only.
    rbRed->setChecked(true);
}

void TfmTest::CreateBottom() {
    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setGeometry(0, ClientHeight - BottomHeight, ClientWidth, BottomHeight);
    btnOk = new QPushButton(QStringLiteral("ОК"), pBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(118, 8, 75, 25);
    // Enter pressed in one of the fields triggers this button.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(198, 8, 75, 25);
    // Esc rejects a QDialog already; the buttons close it with their results.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmTest::SetTabOrder() {
    // A call places its second widget directly after its first, so the pairs have to run in this
    // order to form one chain from the group's check box to Cancel.
    setTabOrder(gbOptions, edInterval);
    setTabOrder(edInterval, edPause);
    setTabOrder(edPause, edDisplay);
    setTabOrder(edDisplay, rbRed);
    setTabOrder(rbRed, rbGreen);
    setTabOrder(rbGreen, btnOk);
    setTabOrder(btnOk, btnCancel);
}

// A Color other than 1 is shown as red, so a stored 5 comes back from Values as 0.
void TfmTest::Load(const LoadTestSettings& settings) {
    gbOptions->setChecked(settings.Enabled);
    edInterval->setValue(settings.IntervalMs);
    edPause->setValue(settings.PauseMs);
    (settings.Color == 1 ? rbGreen : rbRed)->setChecked(true);
    edDisplay->setText(QString::number(settings.StartValue));
}

LoadTestSettings TfmTest::Values() {
    // Text typed but not yet taken by the spin boxes counts, as it does on leaving them.
    edInterval->interpretText();
    edPause->interpretText();
    LoadTestSettings values;
    values.Enabled = gbOptions->isChecked();
    values.IntervalMs = edInterval->value();
    values.PauseMs = edPause->value();
    values.Color = rbGreen->isChecked() ? 1 : 0;
    // The field's filter lets dots through as well as digits, so text such as ".." can arrive
    // here; it is no whole number and gives 88.
    values.StartValue =
        static_cast<uint16_t>(WholeNumberOr(edDisplay->text().toStdString(), DefaultStartValue));
    return values;
}

void StoreLoadTest(TfmTest& dialog, TLoadTest& test) {
    // Stopped first, so that no tick on the timer thread meets settings or a count-down that are
    // being written.
    test.Stop();
    test.Settings = dialog.Values();
    test.Countdown = 0;
    test.ApplyLoadTest();
}

bool RunLoadTestDialog(QWidget* parent, TLoadTest& test) {
    TfmTest dialog(parent);
    dialog.Load(test.Settings);
    // A running test goes on while the dialog is open, since nothing touches it before OK; Cancel
    // and Esc leave it as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    StoreLoadTest(dialog, test);
    return true;
}

}  // namespace dln7w
