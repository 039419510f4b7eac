#include "commissioning/dialogs/AddressAssistantDialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "commissioning/AddressText.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "commissioning/dialogs/DisplayPicture.h"
#include "protocol/CommandFrame.h"

namespace dln7w {

AddressAssistantDialog::AddressAssistantDialog(AddressAssistant& assistant, QWidget* parent)
    : QDialog(parent), assistant_(assistant) {
    setObjectName(QStringLiteral("fmAddressAssistant"));
    setWindowTitle(QStringLiteral("Назначение адресов"));
    SetUpCommissioningDialog(*this);
    new QVBoxLayout(this);
    CreateEntry();
    CreateQuestion();
    CreateBottom();
    connect(&assistant_, &AddressAssistant::Changed, this, &AddressAssistantDialog::Refresh);
    assistant_.Begin();
    edNewAddress_->setText(QString::number(assistant_.ProposedAddress()));
    if (const auto known = assistant_.KnownAddress())
        cbCurrent_->setCurrentIndex(*known + 1);
    Refresh();
}

AddressAssistantDialog::~AddressAssistantDialog() {
    // A session left open by a dialog that goes away still ends with its report.
    disconnect(&assistant_, nullptr, this, nullptr);
    assistant_.Finish();
}

void AddressAssistantDialog::CreateEntry() {
    auto* grid = new QGridLayout();
    auto* lblNew = new QLabel(QStringLiteral("&Новый адрес (0–254):"), this);
    edNewAddress_ = new QLineEdit(this);
    edNewAddress_->setObjectName(QStringLiteral("edNewAddress"));
    edNewAddress_->setMaxLength(5);
    lblNew->setBuddy(edNewAddress_);
    lblListForm_ = new QLabel(this);
    lblListForm_->setObjectName(QStringLiteral("lblListForm"));
    lblListForm_->setMinimumWidth(
        lblListForm_->fontMetrics().horizontalAdvance(QStringLiteral("= FE (254)  ")));
    auto* lblCurrent = new QLabel(QStringLiteral("&Текущий адрес табло:"), this);
    cbCurrent_ = new QComboBox(this);
    cbCurrent_->setObjectName(QStringLiteral("cbCurrent"));
    cbCurrent_->addItem(QStringLiteral("неизвестен — всем табло (FF)"), int{BroadcastAddress});
    for (int a = 0; a <= LargestPanelAddress; ++a)
        cbCurrent_->addItem(AddressListText(static_cast<uint8_t>(a)), a);
    lblCurrent->setBuddy(cbCurrent_);
    btnAssign_ = new QPushButton(QStringLiteral("Назначить"), this);
    btnAssign_->setObjectName(QStringLiteral("btnAssign"));
    lblRefusal_ = new QLabel(this);
    lblRefusal_->setObjectName(QStringLiteral("lblRefusal"));
    lblRefusal_->setWordWrap(true);
    lblRefusal_->setStyleSheet(QStringLiteral("color: #b00000;"));
    grid->addWidget(lblNew, 0, 0);
    grid->addWidget(edNewAddress_, 0, 1);
    grid->addWidget(lblListForm_, 0, 2);
    grid->addWidget(lblCurrent, 1, 0);
    grid->addWidget(cbCurrent_, 1, 1, 1, 2);
    grid->addWidget(lblRefusal_, 2, 0, 1, 2);
    grid->addWidget(btnAssign_, 2, 2, Qt::AlignRight | Qt::AlignTop);
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
    connect(edNewAddress_, &QLineEdit::textChanged, this, &AddressAssistantDialog::ShowListForm);
    connect(btnAssign_, &QPushButton::clicked, this, &AddressAssistantDialog::Submit);
}

void AddressAssistantDialog::CreateQuestion() {
    question_ = new QFrame(this);
    question_->setObjectName(QStringLiteral("frQuestion"));
    static_cast<QFrame*>(question_)->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(question_);
    picture_ = new DisplayPicture(question_);
    picture_->setObjectName(QStringLiteral("pbPicture"));
    picture_->setFixedSize(picture_->sizeHint());
    auto* side = new QVBoxLayout();
    lblQuestion_ = new QLabel(question_);
    lblQuestion_->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion_->setWordWrap(true);
    lblQuestion_->setMinimumWidth(220);
    lblQuestion_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnYes_ = new QPushButton(question_);
    btnYes_->setObjectName(QStringLiteral("btnYes"));
    btnNo_ = new QPushButton(question_);
    btnNo_->setObjectName(QStringLiteral("btnNo"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnYes_);
    buttons->addWidget(btnNo_);
    side->addWidget(lblQuestion_, 1);
    side->addLayout(buttons);
    row->addWidget(picture_);
    row->addLayout(side, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(question_);
    connect(btnYes_, &QPushButton::clicked, this, [this] { assistant_.Answer(true); });
    connect(btnNo_, &QPushButton::clicked, this, [this] { assistant_.Answer(false); });
}

void AddressAssistantDialog::CreateBottom() {
    auto* lblPanels = new QLabel(QStringLiteral("Табло этой шины:"), this);
    lstPanels_ = new QListWidget(this);
    lstPanels_->setObjectName(QStringLiteral("lstPanels"));
    lstPanels_->setFocusPolicy(Qt::NoFocus);
    lstPanels_->setFixedHeight(lstPanels_->fontMetrics().height() * 7);
    lblOutcome_ = new QLabel(this);
    lblOutcome_->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome_->setWordWrap(true);
    lblOutcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnSaveAs_ = new QPushButton(QStringLiteral("Сохранить как…"), this);
    btnSaveAs_->setObjectName(QStringLiteral("btnSaveAs"));
    btnClose_ = new QPushButton(QStringLiteral("Завершить"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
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
    connect(btnClose_, &QPushButton::clicked, this, &AddressAssistantDialog::reject);
}

void AddressAssistantDialog::ShowListForm() {
    const NewAddressInput input = ParseNewAddress(edNewAddress_->text());
    lblListForm_->setText(input.Address ? QStringLiteral("= ") + AddressListText(*input.Address)
                                        : QString());
}

void AddressAssistantDialog::Submit() {
    const int current = cbCurrent_->currentData().toInt();
    const std::optional<uint8_t> known =
        current == BroadcastAddress ? std::nullopt : std::optional<uint8_t>(current);
    lblRefusal_->setText(assistant_.Submit(edNewAddress_->text(), known));
    if (!lblRefusal_->text().isEmpty()) {
        edNewAddress_->setFocus();
        edNewAddress_->selectAll();
    }
}

void AddressAssistantDialog::ShowQuestion() {
    using Stage = AddressAssistant::Stage;
    const QString shown = AddressDecimalText(assistant_.PendingAddress());
    QString question;
    QString yes = QStringLiteral("Да (Enter)");
    QString no = QStringLiteral("Нет (Esc)");
    switch (assistant_.CurrentStage()) {
        case Stage::StopLoadTest:
            question = QStringLiteral(
                "Идёт нагрузочный тест. Остановить его, чтобы назначить "
                "адрес?");
            yes = QStringLiteral("Остановить (Enter)");
            no = QStringLiteral("Отмена (Esc)");
            break;
        case Stage::ConfirmOnePanel:
            question = QStringLiteral(
                "Текущий адрес табло неизвестен, поэтому команду «Новый "
                "адрес» получат все табло на шине. К шине подключено "
                "ровно одно табло?");
            yes = QStringLiteral("Да, одно (Enter)");
            break;
        case Stage::PanelShows:
            question = QStringLiteral("Табло показывает адрес %1?").arg(shown);
            break;
        case Stage::RepeatOrFail:
            question =
                QStringLiteral("Табло не показало адрес %1. Отправить команды ещё раз?").arg(shown);
            yes = QStringLiteral("Повторить (Enter)");
            no = QStringLiteral("Не назначен (Esc)");
            break;
        case Stage::Entry:
            question = QStringLiteral(
                "Подключите к шине следующее табло, введите его новый адрес "
                "и нажмите Enter.");
            break;
        case Stage::Ended:
            break;
    }
    lblQuestion_->setText(question);
    btnYes_->setText(yes);
    btnNo_->setText(no);
    const bool picture = assistant_.CurrentStage() == Stage::PanelShows ||
                         assistant_.CurrentStage() == Stage::RepeatOrFail;
    picture_->Show(picture ? assistant_.ExpectedPicture() : ExpectedDisplay{});
}

void AddressAssistantDialog::Refresh() {
    using Stage = AddressAssistant::Stage;
    const Stage stage = assistant_.CurrentStage();
    const bool entry = stage == Stage::Entry;
    const bool asking = !entry && stage != Stage::Ended;
    ShowQuestion();
    for (QWidget* w : {static_cast<QWidget*>(edNewAddress_), static_cast<QWidget*>(cbCurrent_),
                       static_cast<QWidget*>(btnAssign_)})
        w->setEnabled(entry);
    btnYes_->setEnabled(asking);
    btnNo_->setEnabled(asking);

    lstPanels_->clear();
    for (const ReportRow& row : assistant_.LastReport().Rows)
        lstPanels_->addItem(row.Address + QStringLiteral(" — ") + row.Verdict);
    btnSaveAs_->setEnabled(stage == Stage::Ended && !assistant_.LastReport().Rows.empty());
    btnClose_->setText(stage == Stage::Ended ? QStringLiteral("Закрыть")
                                             : QStringLiteral("Завершить"));
    const bool panelAdded = assistant_.PanelCount() != shownPanels_;
    shownPanels_ = assistant_.PanelCount();
    if (stage == Stage::Ended) {
        lblOutcome_->setText(assistant_.OutcomeLine().isEmpty()
                                 ? QStringLiteral("Назначение адресов завершено.")
                                 : assistant_.OutcomeLine());
        btnClose_->setDefault(true);
        btnClose_->setFocus();
    } else if (asking) {
        btnYes_->setDefault(true);
        btnYes_->setFocus();
    } else {
        btnAssign_->setDefault(true);
        if (panelAdded)
            edNewAddress_->setText(QString::number(assistant_.ProposedAddress()));
        edNewAddress_->setFocus();
        edNewAddress_->selectAll();
    }
}

void AddressAssistantDialog::reject() {
    using Stage = AddressAssistant::Stage;
    switch (assistant_.CurrentStage()) {
        case Stage::Entry:
            assistant_.Finish();
            // A report the folder did not take stays on screen for "Сохранить как…".
            if (assistant_.LastReport().Rows.empty() || assistant_.LastSave().Saved)
                QDialog::reject();
            return;
        case Stage::Ended:
            QDialog::reject();
            return;
        default:
            assistant_.Answer(false);
            return;
    }
}

void AddressAssistantDialog::SaveAs() {
    const QString path = AskReportPath(this, assistant_.LastReport());
    if (path.isEmpty())
        return;
    const SavedReport saved = assistant_.SaveReportAs(path);
    lblOutcome_->setText(SaveAsText(saved));
}

}  // namespace dln7w
