/*
 * Shows a PanelCheck on three stacked pages: set-up, the current step, and the result. The check
 * holds the state: buttons and keys call into it, and its Changed signal runs Refresh, which picks
 * the page by CurrentStage and fills it with the check's values. Start passes on the address and
 * interval and settles what to do about a running load test, Judge collects a version or a note
 * before it hands over a verdict, and reject ends whatever the current stage is busy with. The
 * check and the work are references and must outlive the dialog.
 */
#include "commissioning/dialogs/PanelCheckDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "commissioning/AddressText.h"
#include "commissioning/CheckSteps.h"
#include "commissioning/dialogs/BusSheetFields.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "commissioning/dialogs/DisplayPicture.h"
#include "texts/CheckTexts.h"

namespace dln7w {
namespace {

constexpr int DefaultSecondsPerStep = 3;
// The longest pace of an automatic check is ten minutes a step.
constexpr int LongestSecondsPerStep = 600;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel* MakeLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Paths and notes are words, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

}  // namespace

PanelCheckDialog::PanelCheckDialog(PanelCheck& check, BusWork& work, FileOpener open, LogLine log,
                                   QWidget* parent)
    : QDialog(parent), check_(check), work_(work), open_(std::move(open)), log_(std::move(log)) {
    setObjectName(QStringLiteral("fmPanelCheck"));
    setWindowTitle(QStringLiteral("Проверка табло"));
    SetUpCommissioningDialog(*this);
    pages_ = new QStackedWidget(this);
    // The pages come before AddShortcuts, which hangs its keys on step_, and before Refresh, which
    // writes to widgets of whichever page it shows.
    setup_ = CreateSetup();
    step_ = CreateStep();
    end_ = CreateEnd();
    for (QWidget* page : {setup_, step_, end_}) pages_->addWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    AddShortcuts();
    connect(&check_, &PanelCheck::Changed, this, &PanelCheckDialog::Refresh);
    // Called once by hand, so that the dialog opens on the page for the stage the check is already
    // in.
    Refresh();
}

PanelCheckDialog::~PanelCheckDialog() {
    // A check left running by a dialog that goes away still ends with its report.
    disconnect(&check_, nullptr, this, nullptr);
    // The disconnect has to come first: a Changed emitted during Stop would otherwise run Refresh
    // in a dialog that is being destroyed.
    check_.Stop();
}

QWidget* PanelCheckDialog::CreateSetup() {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    fields_ = new BusSheetFields(work_, BusSheetFields::Extra::Firmware, page);
    outer->addWidget(fields_);
    auto* grid = new QGridLayout();
    outer->addLayout(grid, 1);
    auto* lblAddress = new QLabel(QStringLiteral("&Адрес табло:"), page);
    spAddress_ = new QSpinBox(page);
    spAddress_->setObjectName(QStringLiteral("spAddress"));
    spAddress_->setRange(0, LargestPanelAddress);
    // The suggestion is taken once, when the page is built; a later "Новая проверка" finds the
    // address last entered.
    spAddress_->setValue(check_.SuggestedAddress());
    lblAddress->setBuddy(spAddress_);
    lblAddressList_ = MakeLabel("lblAddressList", page);
    lblAddressList_->setWordWrap(false);
    cbAutomatic_ = new QCheckBox(QStringLiteral("Авто&матически, без оценок: шаг каждые"), page);
    cbAutomatic_->setObjectName(QStringLiteral("cbAutomatic"));
    spInterval_ = new QSpinBox(page);
    spInterval_->setObjectName(QStringLiteral("spInterval"));
    // At least 1, because Start passes 0 seconds to mean a check without automatic steps.
    spInterval_->setRange(1, LongestSecondsPerStep);
    spInterval_->setValue(DefaultSecondsPerStep);
    spInterval_->setSuffix(QStringLiteral(" с"));
    // Matches the unticked box: toggled comes only on a change, so the first state has to be set
    // by hand.
    spInterval_->setEnabled(false);
    auto* lblHelp = MakeLabel("lblHelp", page);
    // The number of steps comes from the step list itself, so the help text follows when steps are
    // added or removed.
    lblHelp->setText(Text(PanelCheckHelpText(PanelCheckSteps(0).size())));
    lblRefusal_ = MakeLabel("lblRefusal", page);
    // This label holds nothing but what PanelCheck::Start returns, so it is coloured once and for
    // good.
    ShowAsRefusal(*lblRefusal_);
    btnStart_ = MakeButton(QStringLiteral("Начать"), "btnStart", page);
    btnStart_->setDefault(true);
    auto* btnClose = MakeButton(QStringLiteral("Закрыть"), "btnSetupClose", page);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnStart_);
    buttons->addWidget(btnClose);
    grid->addWidget(lblAddress, 0, 0);
    grid->addWidget(spAddress_, 0, 1);
    grid->addWidget(lblAddressList_, 0, 2);
    grid->addWidget(cbAutomatic_, 1, 0, 1, 2);
    grid->addWidget(spInterval_, 1, 2);
    grid->addWidget(lblHelp, 2, 0, 1, 3);
    grid->addWidget(lblRefusal_, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->addLayout(buttons, 5, 0, 1, 3);
    const auto showListForm = [this](int a) {
        lblAddressList_->setText(QStringLiteral("= ") + AddressListText(static_cast<uint8_t>(a)));
    };
    // The spin box got its value before the connection below, so the first list form is written
    // directly.
    showListForm(spAddress_->value());
    connect(spAddress_, &QSpinBox::valueChanged, this, showListForm);
    connect(cbAutomatic_, &QCheckBox::toggled, spInterval_, &QWidget::setEnabled);
    connect(btnStart_, &QPushButton::clicked, this, &PanelCheckDialog::Start);
    connect(btnClose, &QPushButton::clicked, this, &PanelCheckDialog::reject);
    return page;
}

QWidget* PanelCheckDialog::CreateStep() {
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    lblStep_ = MakeLabel("lblStep", page);
    QFont heading = lblStep_->font();
    heading.setBold(true);
    lblStep_->setFont(heading);
    picture_ = new DisplayPicture(page);
    picture_->setObjectName(QStringLiteral("pbPicture"));
    // The size hint, 240 by 176, becomes the lower limit in place of the widget's smaller minimum
    // of 120 by 88, so the strokes stay readable; the stretch factor lets the picture grow from
    // there.
    picture_->setMinimumSize(picture_->sizeHint());
    lblExpected_ = MakeLabel("lblExpected", page);
    lblQuestion_ = MakeLabel("lblQuestion", page);
    QFont bold = lblQuestion_->font();
    bold.setBold(true);
    lblQuestion_->setFont(bold);
    lblTally_ = MakeLabel("lblTally", page);
    btnAsShown_ = MakeButton(QStringLiteral("Как ожидалось (Enter)"), "btnAsShown", page);
    btnDefect_ = MakeButton(QStringLiteral("Дефект… (N)"), "btnDefect", page);
    btnResend_ = MakeButton(QStringLiteral("Ещё раз (R)"), "btnResend", page);
    btnStop_ = MakeButton(QStringLiteral("Стоп (Esc)"), "btnStop", page);
    auto* buttons = new QHBoxLayout();
    // Enter always goes to "as shown", whichever button has the focus.
    for (QPushButton* b : {btnAsShown_, btnDefect_, btnResend_, btnStop_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addWidget(lblStep_);
    box->addWidget(picture_, 1);
    box->addWidget(lblExpected_);
    box->addWidget(lblQuestion_);
    box->addWidget(lblTally_);
    box->addLayout(buttons);
    // Both verdicts go through the dialog's own Judge, which may have to ask for text first;
    // resending and stopping need no input and go straight to the check.
    connect(btnAsShown_, &QPushButton::clicked, this,
            [this] { Judge(PanelCheck::Verdict::AsShown); });
    connect(btnDefect_, &QPushButton::clicked, this,
            [this] { Judge(PanelCheck::Verdict::Defect); });
    connect(btnResend_, &QPushButton::clicked, &check_, &PanelCheck::Resend);
    connect(btnStop_, &QPushButton::clicked, &check_, &PanelCheck::Stop);
    return page;
}

QWidget* PanelCheckDialog::CreateEnd() {
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    lblOutcome_ = MakeLabel("lblOutcome", page);
    // Lets the operator copy the report's path out of the message.
    lblOutcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblOutcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnOpen_ = MakeButton(QStringLiteral("Открыть отчёт"), "btnOpen", page);
    btnSaveAs_ = MakeButton(QStringLiteral("Сохранить как…"), "btnSaveAs", page);
    btnAgain_ = MakeButton(QStringLiteral("Новая проверка"), "btnAgain", page);
    btnClose_ = MakeButton(QStringLiteral("Закрыть"), "btnClose", page);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {btnOpen_, btnSaveAs_, btnAgain_}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose_);
    auto* lblRemarks = new QLabel(QStringLiteral("Замечания:"), page);
    lstRemarks_ = new QListWidget(page);
    lstRemarks_->setObjectName(QStringLiteral("lstRemarks"));
    // The list is only for reading, so Tab moves between the buttons and does not stop here.
    lstRemarks_->setFocusPolicy(Qt::NoFocus);
    box->addWidget(lblOutcome_);
    box->addWidget(lblRemarks);
    box->addWidget(lstRemarks_, 1);
    box->addLayout(buttons);
    connect(btnOpen_, &QPushButton::clicked, this, &PanelCheckDialog::OpenReport);
    connect(btnSaveAs_, &QPushButton::clicked, this, &PanelCheckDialog::SaveAs);
    // Only the page is turned. The check stays in Ended with its last report until Start is
    // pressed, so Esc on the set-up page still closes the dialog.
    connect(btnAgain_, &QPushButton::clicked, this, [this] {
        pages_->setCurrentWidget(setup_);
        btnStart_->setDefault(true);
        spAddress_->setFocus();
    });
    connect(btnClose_, &QPushButton::clicked, this, &PanelCheckDialog::reject);
    return page;
}

// The shortcuts belong to the step page and work only while the focus is on it or on one of its
// children. With a window-wide context the letters would be caught on the set-up page too, where N
// or R may be part of a site's name.
void PanelCheckDialog::AddShortcuts() {
    const auto add = [this](const QList<QKeySequence>& keys, auto action) {
        auto* shortcut = new QShortcut(step_);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Three keys mark a defect: N, 'Т' at the same place on the Russian layout, and Backspace.
    add(LetterKeys('N') << QKeySequence(Qt::Key_Backspace),
        [this] { Judge(PanelCheck::Verdict::Defect); });
    add(LetterKeys('R'), [this] { check_.Resend(); });
}

void PanelCheckDialog::Start() {
    // With the box unticked the interval is 0 whatever the spin box holds, and the operator judges
    // each step.
    const auto interval =
        std::chrono::seconds(cbAutomatic_->isChecked() ? spInterval_->value() : 0);
    // The returned text replaces that of the previous attempt, so an old refusal does not linger.
    lblRefusal_->setText(check_.Start(static_cast<uint8_t>(spAddress_->value()), interval));
    // A running load test leaves the check in StopLoadTest, waiting for an answer; in any other
    // stage there is nothing to ask.
    if (check_.CurrentStage() != PanelCheck::Stage::StopLoadTest)
        return;
    const auto answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("Идёт нагрузочный тест. Остановить его, чтобы начать проверку?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Both answers are passed on, "no" and a closed box included, because the check is still
    // waiting in StopLoadTest.
    check_.AnswerStopLoadTest(answer == QMessageBox::Yes);
}

void PanelCheckDialog::Judge(PanelCheck::Verdict verdict) {
    // The buttons are disabled in an automatic check, but the shortcuts are not, so a key pressed
    // then has to be dropped here.
    if (check_.CurrentStage() != PanelCheck::Stage::Step || check_.Automatic())
        return;
    // Stays true when no prompt is shown; a prompt sets it to false when the operator cancels.
    bool ok = true;
    // With a version expected, "as shown" says it all; without one the operator reads it off.
    if (check_.CurrentStep().ShowsFirmware && check_.ExpectedFirmware().isEmpty()) {
        const QString version = QInputDialog::getText(this, windowTitle(), Text(FirmwarePrompt()),
                                                      QLineEdit::Normal, QString(), &ok);
        if (ok)
            check_.SetFirmwareVersion(version.trimmed());
    }
    QString note;
    if (verdict == PanelCheck::Verdict::Defect) {
        note = QInputDialog::getText(this, QStringLiteral("Дефект"), Text(DefectNotePrompt()),
                                     QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;  // the operator thought better of it
    }
    // "As shown" goes out with an empty note; a defect may have one too, and ShowEnd then lists
    // the step's name alone.
    check_.Judge(verdict, note.trimmed());
}

void PanelCheckDialog::Refresh() {
    switch (check_.CurrentStage()) {
        case PanelCheck::Stage::Idle:
        // The question about the load test is asked by Start in a box of its own, over the set-up
        // page, so this stage needs no page.
        case PanelCheck::Stage::StopLoadTest:
            pages_->setCurrentWidget(setup_);
            // Enter presses the dialog's default button, and each page has its own, so the default
            // is set again whenever a page comes up.
            btnStart_->setDefault(true);
            spAddress_->setFocus();
            break;
        case PanelCheck::Stage::Step:
            ShowStep();
            break;
        case PanelCheck::Stage::Ended:
            ShowEnd();
            break;
    }
}

void PanelCheckDialog::ShowStep() {
    const CheckStep& step = check_.CurrentStep();
    lblStep_->setText(
        Text(StepHeading(check_.StepIndex(), check_.StepCount(), step.Name.toStdString())));
    picture_->Show(step.Expected);
    lblExpected_->setText(
        Text(ExpectedText(step.Expected.Text.toStdString(), step.Expected.Exact)));
    // An automatic check asks nothing, so the question is blanked and both verdict buttons are
    // disabled.
    lblQuestion_->setText(check_.Automatic() ? QString() : StepQuestion(step));
    lblTally_->setText(Text(TallyText(check_.Automatic(), check_.Passed(), check_.Failed())));
    btnAsShown_->setEnabled(!check_.Automatic());
    btnDefect_->setEnabled(!check_.Automatic());
    // The page is turned before the focus is set, since a widget on a hidden page cannot take the
    // focus at once. In an automatic check it goes to Stop, because the disabled "as shown" button
    // could not accept it.
    pages_->setCurrentWidget(step_);
    btnAsShown_->setDefault(!check_.Automatic());
    (check_.Automatic() ? btnStop_ : btnAsShown_)->setFocus();
}

void PanelCheckDialog::ShowEnd() {
    QString text = check_.OutcomeLine();
    // The line is added only when the report was not saved, to point the operator to the other way
    // of keeping it.
    if (!check_.LastSave().Saved)
        text += QStringLiteral("\nОтчёт можно записать в другое место: «Сохранить как…».");
    lblOutcome_->setText(text);
    lstRemarks_->clear();
    // Only failed rows are remarks: a step "A" with the note "B" reads "A: B", and without a note
    // just "A".
    for (const ReportRow& row : check_.LastReport().Rows) {
        if (row.Outcome == RowOutcome::Failed)
            lstRemarks_->addItem(
                row.Step + (row.Note.isEmpty() ? QString() : QStringLiteral(": ") + row.Note));
    }
    // An explicit "нет" tells a check without remarks from a list that was not filled.
    if (lstRemarks_->count() == 0)
        lstRemarks_->addItem(QStringLiteral("нет"));
    // Opening needs a file that was written, while saving elsewhere needs only rows in the report,
    // so it stays possible after a failed save.
    btnOpen_->setEnabled(check_.LastSave().Saved);
    btnSaveAs_->setEnabled(!check_.LastReport().Rows.empty());
    pages_->setCurrentWidget(end_);
    btnClose_->setDefault(true);
    btnClose_->setFocus();
}

void PanelCheckDialog::OpenReport() {
    const QString path = check_.LastSave().HtmlPath;
    const QPointer<QLabel> outcome = lblOutcome_;
    const LogLine log = log_;
    // The callback may run after the dialog is gone, so it captures copies and no `this`. The log
    // gets the message in either case; the label is touched only while the QPointer still finds
    // it.
    open_(path, [path, outcome, log] {
        const QString message = QStringLiteral("Не удалось открыть отчёт: ") + path;
        log(message);
        if (outcome)
            outcome->setText(outcome->text() + QStringLiteral("\n") + message);
    });
}

void PanelCheckDialog::SaveAs() {
    const QString path =
        AskReportPath(this, check_.LastReport().Title, check_.LastReport().Started);
    if (path.isEmpty())
        return;
    // Built anew from the outcome line, so a second save replaces the message of the first and
    // does not add to it.
    lblOutcome_->setText(check_.OutcomeLine() + QStringLiteral("\n") +
                         SaveAsText(check_.SaveReportAs(path)));
}

// Esc, the frame's close box and the "Закрыть" buttons all arrive here. During a step this only
// stops the check and leaves the dialog open for the result; once the check has ended, the next
// Esc closes it.
void PanelCheckDialog::reject() {
    switch (check_.CurrentStage()) {
        case PanelCheck::Stage::Step:
            check_.Stop();
            return;
        case PanelCheck::Stage::StopLoadTest:
            // Leaving while the question is open counts as "no", so the load test is not stopped
            // by an Esc.
            check_.AnswerStopLoadTest(false);
            return;
        case PanelCheck::Stage::Idle:
        case PanelCheck::Stage::Ended:
            QDialog::reject();
            return;
    }
}

}  // namespace dln7w
