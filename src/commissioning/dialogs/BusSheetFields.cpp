/*
 * Ties the sheet's entry fields to the bus's work in both directions: a finished edit goes out
 * through a setter of the work, and the work's Changed signal runs Refresh, which writes the
 * values back. The constructor builds one of two variants, with a factory address and plan row or
 * with a firmware field, and leaves the other variant's pointers null, so later code tests them
 * before use. A plan goes from ChoosePlan through ImportPlanFile to the work; a refusal stays in
 * planStatus_ and replaces the plan's summary until an import succeeds or a new sheet begins.
 */
#include "commissioning/dialogs/BusSheetFields.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "commissioning/AddressText.h"
#include "commissioning/SitePlan.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "protocol/CommandFrame.h"

namespace dln7w {
namespace {

// The message box lists at most this many refusals: of 11 it shows 8 and the line "… и ещё 3",
// while its detailed text holds all 11.
constexpr int MaxShownRefusals = 8;

QLineEdit* MakeField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaxLength(200);
    return field;
}

// An "&" in the text makes the letter after it an Alt shortcut that moves the focus to the field.
QLabel* Buddy(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

}  // namespace

BusSheetFields::BusSheetFields(BusWork& work, Extra extra, QWidget* parent)
    : QGroupBox(QStringLiteral("Лист шины"), parent), work_(work) {
    setObjectName(QStringLiteral("gbSheet"));
    auto* grid = new QGridLayout(this);
    edSite_ = MakeField("edSite", this);
    edCustomer_ = MakeField("edCustomer", this);
    edOperator_ = MakeField("edOperator", this);
    grid->addWidget(Buddy(QStringLiteral("&Объект:"), edSite_, this), 0, 0);
    grid->addWidget(edSite_, 0, 1);
    grid->addWidget(Buddy(QStringLiteral("&Заказчик:"), edCustomer_, this), 0, 2);
    grid->addWidget(edCustomer_, 0, 3);
    grid->addWidget(Buddy(QStringLiteral("&Оператор:"), edOperator_, this), 1, 0);
    grid->addWidget(edOperator_, 1, 1);
    if (extra == Extra::Addressing) {
        AddAddressingRow(*grid);
    } else {
        edFirmware_ = MakeField("edFirmware", this);
        edFirmware_->setMaxLength(20);
        grid->addWidget(Buddy(QStringLiteral("О&жидаемая прошивка:"), edFirmware_, this), 1, 2);
        grid->addWidget(edFirmware_, 1, 3);
        connect(edFirmware_, &QLineEdit::editingFinished, this,
                [this] { work_.SetExpectedFirmware(edFirmware_->text()); });
    }
    // editingFinished comes on Enter or when the field loses the focus, so the work gets a
    // finished value and not every keystroke.
    connect(edSite_, &QLineEdit::editingFinished, this, [this] { work_.SetSite(edSite_->text()); });
    connect(edCustomer_, &QLineEdit::editingFinished, this,
            [this] { work_.SetCustomer(edCustomer_->text()); });
    connect(edOperator_, &QLineEdit::editingFinished, this,
            [this] { work_.SetOperatorName(edOperator_->text()); });
    connect(&work_, &BusWork::Changed, this, &BusSheetFields::Refresh);
    Refresh();
}

void BusSheetFields::AddAddressingRow(QGridLayout& grid) {
    cbFactory_ = new QComboBox(this);
    cbFactory_->setObjectName(QStringLiteral("cbFactory"));
    // Addresses go in from 0 without gaps, so an item's index equals its address; Refresh relies
    // on this, and on the broadcast item being the last.
    for (int a = 0; a <= LargestPanelAddress; ++a)
        cbFactory_->addItem(AddressListText(static_cast<uint8_t>(a)), a);
    cbFactory_->addItem(QStringLiteral("все табло (FF)"), int{BroadcastAddress});
    grid.addWidget(Buddy(QStringLiteral("Адрес &новых табло:"), cbFactory_, this), 1, 2);
    grid.addWidget(cbFactory_, 1, 3);
    lblPlan_ = new QLabel(this);
    // A plan's file name and rows are words, never markup.
    lblPlan_->setTextFormat(Qt::PlainText);
    lblPlan_->setObjectName(QStringLiteral("lblPlan"));
    lblPlan_->setWordWrap(true);
    lblPlan_->setFixedHeight(lblPlan_->fontMetrics().lineSpacing() * 2);
    btnPlan_ = new QPushButton(QStringLiteral("&План…"), this);
    btnPlan_->setObjectName(QStringLiteral("btnPlan"));
    btnPlan_->setAutoDefault(false);
    btnNewSheet_ = new QPushButton(QStringLiteral("Новый &лист"), this);
    btnNewSheet_->setObjectName(QStringLiteral("btnNewSheet"));
    btnNewSheet_->setAutoDefault(false);
    grid.addWidget(lblPlan_, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnPlan_);
    buttons->addWidget(btnNewSheet_);
    grid.addLayout(buttons, 2, 2, 1, 2);
    // Connected once the list is full: the first addItem moves the index from -1 to 0, and that
    // would otherwise set address 0 in the work.
    connect(cbFactory_, &QComboBox::currentIndexChanged, this, [this] {
        const int a = cbFactory_->currentData().toInt();
        work_.SetFactoryAddress(a == BroadcastAddress ? std::nullopt
                                                      : std::optional(static_cast<uint8_t>(a)));
    });
    connect(btnPlan_, &QPushButton::clicked, this, &BusSheetFields::ChoosePlan);
    connect(btnNewSheet_, &QPushButton::clicked, this, [this] {
        // Cleared first, so that a Refresh set off by NewSheet does not show the old refusal
        // again.
        planStatus_.clear();
        work_.NewSheet();
    });
}

void BusSheetFields::SetSheetChangesEnabled(bool enabled) {
    // Both buttons are null in the firmware variant.
    for (QPushButton* button : {btnPlan_, btnNewSheet_}) {
        if (button != nullptr)
            button->setEnabled(enabled);
    }
}

void BusSheetFields::ChoosePlan() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("План объекта"), QString(),
                                     QStringLiteral("Таблица CSV (*.csv *.txt);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    const QStringList refusals = ImportPlanFile(path);
    if (refusals.isEmpty())
        return;
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("План объекта"),
        QStringLiteral("План %1 не принят, ничего не отправлено. Исправьте строки "
                       "и загрузите его снова:\n\n")
                .arg(QFileInfo(path).fileName()) +
            refusals.mid(0, MaxShownRefusals).join(u'\n') +
            (refusals.size() > MaxShownRefusals
                 ? QStringLiteral("\n… и ещё %1").arg(refusals.size() - MaxShownRefusals)
                 : QString()),
        QMessageBox::Ok, this);
    // The text contains the file's name, which the default format could take for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(refusals.join(u'\n'));
    box.exec();
}

QStringList BusSheetFields::ImportPlanFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QStringList refusals;
    QString error;
    // An unreadable file yields its error as the one refusal, and nothing is handed to the work.
    if (const auto bytes = ReadPlanFile(path, error))
        refusals = work_.ImportPlan(*bytes, name);
    else
        refusals << error;
    planStatus_ =
        refusals.isEmpty()
            ? QString()
            : QStringLiteral("План %1 не принят: %2 — %3")
                  .arg(name)
                  .arg(refusals.size() == 1 ? QStringLiteral("ошибка")
                                            : QStringLiteral("ошибок: %1").arg(refusals.size()),
                       refusals.front());
    // planStatus_ belongs to this widget and not to the work, so the outcome is shown from here
    // without waiting for Changed.
    Refresh();
    return refusals;
}

// A field with the focus is skipped, since a change elsewhere would overwrite half-typed text; its
// own value reaches the work at editingFinished. setText does not emit that signal, so filling the
// line edits sends nothing back.
void BusSheetFields::Refresh() {
    const BusSheet& sheet = work_.Sheet();
    for (auto [field, value] :
         {std::pair{edSite_, sheet.Site}, std::pair{edCustomer_, sheet.Customer},
          std::pair{edOperator_, work_.OperatorName()}}) {
        if (!field->hasFocus())
            field->setText(value);
    }
    if (edFirmware_ != nullptr && !edFirmware_->hasFocus())
        edFirmware_->setText(work_.ExpectedFirmware());
    if (cbFactory_ != nullptr) {
        // Unlike setText on the line edits, setCurrentIndex emits the signal that writes to the
        // work, so it is muted while the work's own value is shown.
        const QSignalBlocker quiet(cbFactory_);
        const auto factory = work_.FactoryAddress();
        cbFactory_->setCurrentIndex(factory ? *factory : cbFactory_->count() - 1);
    }
    if (lblPlan_ == nullptr)
        return;
    int planned = 0;
    int done = 0;
    for (const SheetPanel& p : sheet.Panels) {
        // Only panels with a position count as planned, and of those only the confirmed ones as
        // done: with 12 panels, 10 of them with a position and 4 of these confirmed, the label
        // says 10 and 4.
        planned += p.Position.isEmpty() ? 0 : 1;
        done += !p.Position.isEmpty() && p.Addressed == Addressing::Confirmed ? 1 : 0;
    }
    ShowAsRefusal(*lblPlan_, !planStatus_.isEmpty());
    lblPlan_->setText(
        !planStatus_.isEmpty() ? planStatus_
        : planned == 0
            ? QStringLiteral("План не загружен: адреса вводятся по одному.")
            : QStringLiteral("План %1: позиций %2, назначено %3.")
                  .arg(work_.PlanName().isEmpty() ? QStringLiteral("листа") : work_.PlanName())
                  .arg(planned)
                  .arg(done));
}

}  // namespace dln7w
