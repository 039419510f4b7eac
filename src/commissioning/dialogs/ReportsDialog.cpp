/*
 * Lists the saved reports in a tree, opens the chosen one as HTML or CSV, and hands a bus sheet
 * back to the bus work so that it can be carried on. Reload fills reports_ and the tree in the
 * same order, so a row number is also the index into reports_, and Chosen depends on that to find
 * the listing behind the current row. Open and Continue ask Chosen afresh at each click and do
 * nothing without a choice. Failures to open and the outcome of Continue appear in lblStatus_.
 */
#include "commissioning/dialogs/ReportsDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commissioning/ReportPage.h"
#include "commissioning/dialogs/DialogSupport.h"

namespace dln7w {

ReportsDialog::ReportsDialog(ReportArchive& archive, BusWork& work, FileOpener open, LogLine log,
                             QWidget* parent)
    : QDialog(parent),
      archive_(archive),
      work_(work),
      open_(std::move(open)),
      log_(std::move(log)) {
    setObjectName(QStringLiteral("fmReports"));
    setWindowTitle(QStringLiteral("Отчёты"));
    SetUpCommissioningDialog(*this);
    auto* folder = new QLabel(QStringLiteral("Папка: ") + archive_.Folder(), this);
    folder->setObjectName(QStringLiteral("lblFolder"));
    // A folder name comes from the environment: shown as it is, never as markup.
    folder->setTextFormat(Qt::PlainText);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    twReports_ = new QTreeWidget(this);
    twReports_->setObjectName(QStringLiteral("twReports"));
    twReports_->setHeaderLabels({QStringLiteral("Дата и время"), QStringLiteral("Отчёт"),
                                 QStringLiteral("Шина"), QStringLiteral("Итог"),
                                 QStringLiteral("Табло")});
    twReports_->setRootIsDecorated(false);
    twReports_->setAllColumnsShowFocus(true);
    twReports_->header()->setStretchLastSection(false);
    twReports_->setMinimumSize(560, 220);
    lblStatus_ = new QLabel(this);
    lblStatus_->setTextFormat(Qt::PlainText);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    btnOpen_ = new QPushButton(QStringLiteral("Открыть"), this);
    btnOpen_->setObjectName(QStringLiteral("btnOpen"));
    // Return pressed in the list falls through to the dialog's default button, so the keyboard
    // opens the HTML report just as a double click does.
    btnOpen_->setDefault(true);
    btnOpenCsv_ = new QPushButton(QStringLiteral("Открыть CSV"), this);
    btnOpenCsv_->setObjectName(QStringLiteral("btnOpenCsv"));
    btnContinue_ = new QPushButton(QStringLiteral("Продолжить лист"), this);
    btnContinue_->setObjectName(QStringLiteral("btnContinue"));
    btnContinue_->setToolTip(
        QStringLiteral("Следующие назначение адресов и проверки запишутся в этот лист шины"));
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnOpen_);
    buttons->addWidget(btnOpenCsv_);
    buttons->addWidget(btnContinue_);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* box = new QVBoxLayout(this);
    box->addWidget(folder);
    box->addWidget(twReports_, 1);
    box->addWidget(lblStatus_);
    box->addLayout(buttons);
    connect(btnOpen_, &QPushButton::clicked, this, [this] { Open(false); });
    connect(btnOpenCsv_, &QPushButton::clicked, this, [this] { Open(true); });
    connect(btnContinue_, &QPushButton::clicked, this, &ReportsDialog::Continue);
    connect(twReports_, &QTreeWidget::itemDoubleClicked, this, [this] { Open(false); });
    // Connected before the first Reload, so making the first row current there already reaches
    // ChoiceChanged; the buttons it sets must exist by now.
    connect(twReports_, &QTreeWidget::currentItemChanged, this, &ReportsDialog::ChoiceChanged);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    Reload();
}

// Replaces the whole list, so pointers got from Chosen before the call are no longer valid after
// it. The choice goes back to the first row, and the status text is overwritten.
void ReportsDialog::Reload() {
    reports_ = archive_.List();
    twReports_->clear();
    for (const ReportListing& r : reports_) {
        // A negative panel count means there is none to show: -1 gives a dash, while 0 is shown as
        // "0".
        auto* item =
            new QTreeWidgetItem({ReportTimeText(r.Time), r.Title, r.Bus, r.Verdict,
                                 r.Panels < 0 ? QStringLiteral("—") : QString::number(r.Panels)});
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        twReports_->addTopLevelItem(item);
    }
    // Done after the rows are in, because the widths are taken from their contents.
    for (int c = 0; c < twReports_->columnCount(); ++c) twReports_->resizeColumnToContents(c);
    const bool any = !reports_.empty();
    lblStatus_->setText(any ? QString() : QStringLiteral("Отчётов пока нет."));
    btnOpen_->setEnabled(any);
    // Enabled even when the chosen report has no CSV; Open then says so in the status line.
    btnOpenCsv_->setEnabled(any);
    if (any)
        twReports_->setCurrentItem(twReports_->topLevelItem(0));
    // With an empty list no row is made current above, so btnContinue_ is brought up to date here
    // without relying on the signal.
    ChoiceChanged();
    twReports_->setFocus();
}

// Gives null when no row is current, since indexOfTopLevelItem then returns -1. The pointer leads
// into reports_ and holds only until the next Reload.
const ReportListing* ReportsDialog::Chosen() const {
    const int row = twReports_->indexOfTopLevelItem(twReports_->currentItem());
    return row < 0 || row >= static_cast<int>(reports_.size())
               ? nullptr
               : &reports_[static_cast<std::size_t>(row)];
}

void ReportsDialog::ChoiceChanged() {
    const ReportListing* chosen = Chosen();
    // Only a bus sheet with a CSV path can be carried on. Continue itself checks no more than that
    // something is chosen, so the rule is kept by this button state.
    btnContinue_->setEnabled(chosen != nullptr && chosen->Kind == ReportKind::BusSheet &&
                             !chosen->CsvPath.isEmpty());
}

void ReportsDialog::Open(bool csv) {
    const ReportListing* chosen = Chosen();
    if (chosen == nullptr)
        return;
    const QString path = csv ? chosen->CsvPath : chosen->HtmlPath;
    const QPointer<QLabel> status = lblStatus_;
    const LogLine log = log_;
    // The opener may report a failure after the dialog has closed. The callback therefore holds
    // copies of the path and the log function and does not capture this; the QPointer turns null
    // with the label, so a late failure is still logged but no longer shown.
    const auto failed = [path, status, log] {
        const QString message = QStringLiteral("Не удалось открыть отчёт: ") +
                                (path.isEmpty() ? QStringLiteral("файла CSV нет") : path);
        log(message);
        if (status)
            status->setText(message);
    };
    // There is nothing to hand to the opener, so the failure is reported at once by the same
    // route.
    if (path.isEmpty()) {
        failed();
        return;
    }
    open_(path, failed);
}

void ReportsDialog::Continue() {
    const ReportListing* chosen = Chosen();
    if (chosen == nullptr)
        return;
    // The sheet is named by its listing, and an empty string back means success; other text is the
    // reason and is shown as it is.
    const QString error = work_.ContinueSheet(chosen->Name);
    lblStatus_->setText(error.isEmpty() ? QStringLiteral("Следующие назначение адресов и "
                                                         "проверки запишутся в этот лист.")
                                        : error);
}

}  // namespace dln7w
