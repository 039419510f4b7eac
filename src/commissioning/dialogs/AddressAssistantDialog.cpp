/*
 * Shows the address assistant's current stage and hands the operator's typing and answers back to
 * it. Changes signalled by the assistant or by the bus work lead to Refresh, which redraws the
 * parts from the stage and the sheet. The dialog itself remembers just the stage and planned panel
 * last shown, so that a redraw does not wipe what is being typed. Esc and the close button go
 * through reject(), whose effect depends on the stage. The constructor's order counts:
 * CreateQuestion lays out widgets that CreateEntry made.
 */
#include "commissioning/dialogs/AddressAssistantDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "commissioning/AddressText.h"
#include "commissioning/dialogs/BusSheetFields.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "commissioning/dialogs/DisplayPicture.h"
#include "protocol/CommandFrame.h"

namespace dln7w {

namespace {

using Stage = AddressAssistant::Stage;
using Help = AddressAssistant::Help;

// The position in this array is also the index into btnHelp_ and the object names in
// CreateQuestion. The first entry is the one Enter chooses in ShowQuestion and Refresh, so
// reordering moves that key too.
constexpr std::array<Help, 4> Helps{Help::ShowAgain, Help::ShowAll, Help::SendAgain, Help::GiveUp};

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// One panel of the sheet as the list shows it: "1. «Платформа 1» — 01 (01): назначен, проверка:
// годен".
QString PanelLine(const BusSheet& sheet, std::size_t i) {
    // `i` must be a valid index; the list counts from one. The name, address and state go into one
    // arg() call, so a "%3" in a panel's name is left as it is.
    const SheetPanel& p = sheet.Panels[i];
    QString line =
        QStringLiteral("%1. %2 — %3: %4")
            .arg(i + 1)
            .arg(PanelName(sheet, i), SheetAddressText(p.Address), AddressingText(p.Addressed));
    if (p.Checked != CheckOutcome::None)
        line += QStringLiteral(", проверка: ") + CheckText(p.Checked);
    return line;
}

}  // namespace

AddressAssistantDialog::AddressAssistantDialog(AddressAssistant& assistant, BusWork& work,
                                               QWidget* parent)
    : QDialog(parent), assistant_(assistant), work_(work) {
    setObjectName(QStringLiteral("fmAddressAssistant"));
    setWindowTitle(QStringLiteral("Назначение адресов"));
    SetUpCommissioningDialog(*this);
    auto* box = new QVBoxLayout(this);
    // A refusal or a question that wraps onto more lines never squeezes the picture.
    box->setSizeConstraint(QLayout::SetMinimumSize);
    fields_ = new BusSheetFields(work_, BusSheetFields::Extra::Addressing, this);
    box->addWidget(fields_);
    CreateEntry();
    CreateQuestion();
    CreateBottom();
    connect(&assistant_, &AddressAssistant::Changed, this, &AddressAssistantDialog::Refresh);
    connect(&work_, &BusWork::Changed, this, &AddressAssistantDialog::Refresh);
    // The widgets and connections must exist by now, as a change signalled from Begin() runs
    // Refresh at once. The direct call after it draws the first state even if nothing was
    // signalled.
    assistant_.Begin();
    Refresh();
}

AddressAssistantDialog::~AddressAssistantDialog() {
    // Work left open by a dialog that goes away still ends with its sheet saved.
    disconnect(&assistant_, nullptr, this, nullptr);
    // Both senders are cut off before Finish(), so a change it signals does not redraw a dialog
    // that is going away. Finish() may have been called by reject() before, so it has to bear a
    // second call. Both objects are held by reference and must outlive the dialog.
    disconnect(&work_, nullptr, this, nullptr);
    assistant_.Finish();
}

void AddressAssistantDialog::CreateEntry() {
    lblPrompt_ = new QLabel(this);
    // Here and below: a plan's, a typist's or the system's words, never markup to draw or follow.
    lblPrompt_->setTextFormat(Qt::PlainText);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setWordWrap(true);
    QFont bold = lblPrompt_->font();
    bold.setBold(true);
    lblPrompt_->setFont(bold);
    // Lines of their own: a label that grew as it wraps would squeeze what is below it.
    lblPrompt_->setFixedHeight(QFontMetrics(bold).lineSpacing() * 3);
    lblPrompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* grid = new QGridLayout();
    edSerial_ = new QLineEdit(this);
    edSerial_->setObjectName(QStringLiteral("edSerial"));
    edSerial_->setMaxLength(64);
    auto* lblSerial = new QLabel(QStringLiteral("&Серийный номер:"), this);
    lblSerial->setBuddy(edSerial_);
    edNewAddress_ = new QLineEdit(this);
    edNewAddress_->setObjectName(QStringLiteral("edNewAddress"));
    edNewAddress_->setMaxLength(5);
    auto* lblNew = new QLabel(QStringLiteral("Новый &адрес (0–254):"), this);
    lblNew->setBuddy(edNewAddress_);
    lblListForm_ = new QLabel(this);
    lblListForm_->setTextFormat(Qt::PlainText);
    lblListForm_->setObjectName(QStringLiteral("lblListForm"));
    // Room for a text of this length is held from the start, so the grid does not shift while an
    // address is typed.
    lblListForm_->setMinimumWidth(
        lblListForm_->fontMetrics().horizontalAdvance(QStringLiteral("= FE (254)  ")));
    btnSkip_ = MakeButton(QStringLiteral("Про&пустить"), "btnSkip", this);
    // Not auto-default: when the focus passes over this button, Enter stays with the default one.
    btnSkip_->setAutoDefault(false);
    btnAssign_ = MakeButton(QStringLiteral("Назначить"), "btnAssign", this);
    // The refusal label and the override button are created here but placed by CreateQuestion, in
    // the question's panel.
    lblRefusal_ = new QLabel(this);
    lblRefusal_->setTextFormat(Qt::PlainText);
    lblRefusal_->setObjectName(QStringLiteral("lblRefusal"));
    lblRefusal_->setWordWrap(true);
    ShowAsRefusal(*lblRefusal_);
    btnOverride_ = MakeButton(QStringLiteral("Всё равно назначить"), "btnOverride", this);
    btnOverride_->setAutoDefault(false);
    btnOverride_->hide();
    grid->addWidget(lblSerial, 0, 0);
    grid->addWidget(edSerial_, 0, 1);
    grid->addWidget(lblNew, 1, 0);
    grid->addWidget(edNewAddress_, 1, 1);
    grid->addWidget(lblListForm_, 1, 2);
    grid->addWidget(btnSkip_, 0, 3);
    grid->addWidget(btnAssign_, 1, 3);
    grid->setColumnStretch(1, 1);
    // The cast is unchecked: it relies on the constructor having set a QVBoxLayout before calling
    // the Create methods.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(lblPrompt_);
    box->addLayout(grid);
    connect(edNewAddress_, &QLineEdit::textChanged, this, &AddressAssistantDialog::ShowListForm);
    connect(btnAssign_, &QPushButton::clicked, this,
            [this] { Submit(AddressAssistant::Reuse::Refused); });
    connect(btnOverride_, &QPushButton::clicked, this,
            [this] { Submit(AddressAssistant::Reuse::Allowed); });
    // Nothing is redrawn here; the next panel appears when the assistant signals its change.
    connect(btnSkip_, &QPushButton::clicked, &assistant_, &AddressAssistant::SkipPlanned);
}

void AddressAssistantDialog::CreateQuestion() {
    question_ = new QFrame(this);
    question_->setObjectName(QStringLiteral("frQuestion"));
    static_cast<QFrame*>(question_)->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(question_);
    picture_ = new DisplayPicture(question_);
    picture_->setObjectName(QStringLiteral("pbPicture"));
    // Smaller than in the check: the sheet above needs the room, and the address is a hint.
    picture_->setFixedSize(picture_->sizeHint() * 5 / 6);

    auto* side = new QVBoxLayout();
    lblQuestion_ = new QLabel(question_);
    lblQuestion_->setTextFormat(Qt::PlainText);
    lblQuestion_->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion_->setWordWrap(true);
    lblQuestion_->setMinimumWidth(280);
    lblQuestion_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnYes_ = MakeButton(QString(), "btnYes", question_);
    btnNo_ = MakeButton(QString(), "btnNo", question_);
    auto* answers = new QHBoxLayout();
    answers->addWidget(btnYes_);
    answers->addWidget(btnNo_);
    side->addWidget(lblQuestion_, 1);
    // A refusal takes the question's place: nothing is asked while the entry waits.
    side->addWidget(lblRefusal_, 1);
    side->addWidget(btnOverride_);
    side->addLayout(answers);
    static constexpr std::array<const char*, 4> Names{"btnShowAgain", "btnShowAll", "btnSendAgain",
                                                      "btnGiveUp"};
    // The lambda copies `i`, so each button keeps its own place in Helps after the loop has ended.
    for (std::size_t i = 0; i < Helps.size(); ++i) {
        btnHelp_[i] = MakeButton(QString(), Names[i], question_);
        side->addWidget(btnHelp_[i]);
        connect(btnHelp_[i], &QPushButton::clicked, this,
                [this, i] { assistant_.Choose(Helps[i]); });
    }
    row->addWidget(picture_);
    row->addLayout(side, 1);
    // Wrapped labels above ask for their height only once laid out: the picture keeps its own.
    const QMargins margins = row->contentsMargins();
    question_->setMinimumHeight(picture_->height() + margins.top() + margins.bottom() +
                                2 * static_cast<QFrame*>(question_)->frameWidth());
    static_cast<QVBoxLayout*>(layout())->addWidget(question_);
    connect(btnYes_, &QPushButton::clicked, this, [this] { assistant_.Answer(true); });
    connect(btnNo_, &QPushButton::clicked, this, [this] { assistant_.Answer(false); });
}

void AddressAssistantDialog::CreateBottom() {
    auto* lblPanels = new QLabel(QStringLiteral("Табло этой шины:"), this);
    lstPanels_ = new QListWidget(this);
    lstPanels_->setObjectName(QStringLiteral("lstPanels"));
    // The list is for looking at: keyboard focus stays with the entry fields and the answer
    // buttons.
    lstPanels_->setFocusPolicy(Qt::NoFocus);
    lstPanels_->setFixedHeight(lstPanels_->fontMetrics().height() * 6);
    lblOutcome_ = new QLabel(this);
    lblOutcome_->setTextFormat(Qt::PlainText);
    lblOutcome_->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome_->setWordWrap(true);
    lblOutcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines are reserved even while there is no outcome, so the dialog does not jump when one
    // appears.
    lblOutcome_->setFixedHeight(lblOutcome_->fontMetrics().lineSpacing() * 2);
    lblOutcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnSaveAs_ = MakeButton(QStringLiteral("Сохранить как…"), "btnSaveAs", this);
    btnSaveAs_->setAutoDefault(false);
    btnClose_ = MakeButton(QStringLiteral("Завершить"), "btnClose", this);
    btnClose_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnSaveAs_);
    buttons->addStretch(1);
    buttons->addWidget(btnClose_);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(lblPanels);
    box->addWidget(lstPanels_);
    box->addWidget(lblOutcome_);
    box->addLayout(buttons);
    connect(btnSaveAs_, &QPushButton::clicked, this, &AddressAssistantDialog::SaveAs);
    // The button takes the same way as Esc: during an entry it finishes the work, and once ended
    // it closes the window.
    connect(btnClose_, &QPushButton::clicked, this, &AddressAssistantDialog::reject);
}

// Runs on each change of the text, including the address ShowEntry fills in. Text that is no valid
// new address leaves the label empty.
void AddressAssistantDialog::ShowListForm() {
    const NewAddressInput input = ParseNewAddress(edNewAddress_->text());
    lblListForm_->setText(input.Address ? QStringLiteral("= ") + AddressListText(*input.Address)
                                        : QString());
}

void AddressAssistantDialog::Submit(AddressAssistant::Reuse reuse) {
    // An empty answer means the entry was accepted; the next stage is then drawn by Refresh on the
    // assistant's signal.
    const QString refusal = assistant_.Submit(edSerial_->text(), edNewAddress_->text(), reuse);
    if (refusal.isEmpty())
        return;
    lblRefusal_->setText(refusal);
    lblRefusal_->show();
    // Asked after Submit, since it concerns the refusal just given.
    btnOverride_->setVisible(assistant_.RefusalOverridable());
    // The focus goes to the field the operator can correct: with a planned panel the address is
    // read-only, which leaves the serial number.
    QLineEdit* field = assistant_.PlannedPanel() ? edSerial_ : edNewAddress_;
    field->setFocus();
    field->selectAll();
}

void AddressAssistantDialog::ShowQuestion() {
    const Stage stage = assistant_.CurrentStage();
    // The stages fall into three groups: those asking a yes-or-no question, the one offering help,
    // and Entry and Ended, where there is nothing to answer.
    const bool asking = stage == Stage::StopLoadTest || stage == Stage::ConfirmOnePanel ||
                        stage == Stage::PanelShows;
    const bool helping = stage == Stage::NotConfirmed;
    lblQuestion_->setText(asking || helping ? assistant_.Question() : QString());
    // The key names are only text. Enter works through the default button that Refresh sets, and
    // Esc through reject(), so a change in either place must be matched here.
    QString yes = QStringLiteral("Да (Enter)");
    QString no = QStringLiteral("Нет (Esc)");
    if (stage == Stage::StopLoadTest) {
        yes = QStringLiteral("Остановить (Enter)");
        no = QStringLiteral("Отмена (Esc)");
    } else if (stage == Stage::ConfirmOnePanel) {
        yes = QStringLiteral("Да, одно (Enter)");
    }
    btnYes_->setText(yes);
    btnNo_->setText(no);
    // Yes and No give way to the help buttons in NotConfirmed. In Entry and Ended they stay
    // visible but disabled, which keeps the layout steady.
    btnYes_->setVisible(!helping);
    btnNo_->setVisible(!helping);
    btnYes_->setEnabled(asking);
    btnNo_->setEnabled(asking);
    for (std::size_t i = 0; i < Helps.size(); ++i) {
        QString text = assistant_.HelpText(Helps[i]);
        if (i == 0)
            text += QStringLiteral(" (Enter)");
        if (Helps[i] == Help::GiveUp)
            text += QStringLiteral(" (Esc)");
        btnHelp_[i]->setText(text);
        btnHelp_[i]->setVisible(helping);
    }
    // In the other stages an empty ExpectedDisplay is passed, so the picture of an earlier panel
    // does not linger beside a new question.
    const bool picture = stage == Stage::PanelShows || helping;
    picture_->Show(picture ? assistant_.ExpectedPicture() : ExpectedDisplay{});
}

void AddressAssistantDialog::ShowPanels() {
    const BusSheet& sheet = work_.Sheet();
    // The list is rebuilt in the order of the sheet, so a panel's index there is also its row
    // here. A pending panel is marked in preference to a planned one; with neither, no row is
    // selected.
    lstPanels_->clear();
    for (std::size_t i = 0; i < sheet.Panels.size(); ++i) lstPanels_->addItem(PanelLine(sheet, i));
    if (const auto pending = assistant_.PendingPanel())
        lstPanels_->setCurrentRow(static_cast<int>(*pending));
    else if (const auto planned = assistant_.PlannedPanel())
        lstPanels_->setCurrentRow(static_cast<int>(*planned));
}

void AddressAssistantDialog::ShowEntry(bool entry) {
    for (QWidget* w : {static_cast<QWidget*>(edSerial_), static_cast<QWidget*>(edNewAddress_),
                       static_cast<QWidget*>(btnAssign_)})
        w->setEnabled(entry);
    const bool planned = assistant_.PlannedPanel().has_value();
    btnSkip_->setEnabled(entry && planned);
    // Leaving the entry drops its refusal, freeing the space for the question that shares the
    // column.
    if (!entry) {
        btnOverride_->hide();
        lblRefusal_->clear();
        lblRefusal_->hide();
    }
    // shownStage_ still holds the stage drawn last time, as Refresh updates it after this call. A
    // bus change during Entry finds both values equal and keeps the typing. Coming back from
    // PanelShows, or the planned index moving from 2 to 3 within Entry, fills the fields anew. -1
    // stands for no planned panel.
    const int stage = static_cast<int>(assistant_.CurrentStage());
    const int plannedIndex = planned ? static_cast<int>(*assistant_.PlannedPanel()) : -1;
    if (!entry || (shownStage_ == stage && shownPlanned_ == plannedIndex))
        return;  // the operator's typing stays while nothing moved on
    shownPlanned_ = plannedIndex;
    edSerial_->clear();
    edNewAddress_->setText(QString::number(assistant_.ProposedAddress()));
    // The plan gives the address; a panel of its own gets one typed.
    edNewAddress_->setReadOnly(planned);
    // Enter in either field now submits the entry; the previous stage had given the default to
    // another button.
    btnAssign_->setDefault(true);
    QLineEdit* field = planned ? edSerial_ : edNewAddress_;
    field->setFocus();
    field->selectAll();
}

// Redraws the whole dialog and may run at any time, also when the stage has not changed.
// shownStage_ must stay untouched until the end, because the test below and ShowEntry compare the
// new stage with it.
void AddressAssistantDialog::Refresh() {
    const Stage stage = assistant_.CurrentStage();
    const bool entry = stage == Stage::Entry;
    if (stage != Stage::Ended && shownStage_ == static_cast<int>(Stage::Ended))
        lblOutcome_->clear();  // work goes on: the last outcome is history
    // Outside Entry the prompt keeps its last text, so the operator still sees which entry the
    // question belongs to.
    lblPrompt_->setText(entry ? assistant_.Question() : lblPrompt_->text());
    lblPrompt_->setToolTip(lblPrompt_->text());
    ShowQuestion();
    ShowEntry(entry);
    // The sheet's fields are locked from the first question until the assistant is back at Entry
    // or has ended, so the sheet is not changed there in the middle of a panel.
    fields_->SetSheetChangesEnabled(entry || stage == Stage::Ended);
    ShowPanels();
    btnSaveAs_->setEnabled(!work_.Sheet().Panels.empty());
    btnClose_->setText(stage == Stage::Ended ? QStringLiteral("Закрыть")
                                             : QStringLiteral("Завершить"));
    // Default and focus are set after ShowQuestion has enabled the buttons, since a disabled one
    // does not take the focus. Entry has no branch here: ShowEntry sets its focus, and just when
    // the fields are refilled, so a redraw does not move the cursor.
    if (stage == Stage::Ended) {
        lblOutcome_->setText(assistant_.OutcomeLine().isEmpty()
                                 ? QStringLiteral("Назначение адресов завершено.")
                                 : assistant_.OutcomeLine());
        btnClose_->setDefault(true);
        btnClose_->setFocus();
    } else if (stage == Stage::NotConfirmed) {
        btnHelp_[0]->setDefault(true);
        btnHelp_[0]->setFocus();
    } else if (!entry) {
        btnYes_->setDefault(true);
        btnYes_->setFocus();
    }
    shownStage_ = static_cast<int>(stage);
}

// QDialog calls this for Esc and for the window's close button. In the middle of a question or a
// help choice it gives the answer marked "(Esc)" and leaves the dialog open.
void AddressAssistantDialog::reject() {
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a stage is added.
    switch (assistant_.CurrentStage()) {
        case Stage::Entry:
            // Finishing comes before the test below, so that the test sees the sheet and its last
            // save as they are after the work has ended. If the window stays open, a further Esc
            // in the Ended stage closes it whether or not the sheet was saved.
            assistant_.Finish();
            // A sheet the folder did not take stays on screen for "Сохранить как…".
            if (work_.Sheet().Panels.empty() || work_.LastSave().Saved)
                QDialog::reject();
            return;
        case Stage::Ended:
            QDialog::reject();
            return;
        case Stage::NotConfirmed:
            assistant_.Choose(Help::GiveUp);
            return;
        case Stage::StopLoadTest:
        case Stage::ConfirmOnePanel:
        case Stage::PanelShows:
            // For StopLoadTest this is the "Отмена" button, so Esc leaves the load test running
            // rather than stopping it.
            assistant_.Answer(false);
            return;
    }
}

void AddressAssistantDialog::SaveAs() {
    const QString path = AskReportPath(
        this, QStringLiteral("Лист шины ") + work_.Sheet().Ports.value(0), work_.Sheet().Started);
    // No path means there is nowhere to write: the sheet and the last outcome stay as they are.
    if (path.isEmpty())
        return;
    // The save runs before setText, so its result replaces whatever a Refresh signalled during the
    // save has written to the label.
    lblOutcome_->setText(SaveAsText(work_.SaveSheetAs(path)));
}

}  // namespace dln7w
