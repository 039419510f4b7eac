#include "commissioning/dialogs/ReportsDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commissioning/dialogs/DialogSupport.h"

namespace dln7w {

ReportsDialog::ReportsDialog(ReportArchive& archive, FileOpener open, LogLine log, QWidget* parent)
    : QDialog(parent), archive_(archive), open_(std::move(open)), log_(std::move(log)) {
    setObjectName(QStringLiteral("fmReports"));
    setWindowTitle(QStringLiteral("Отчёты"));
    SetUpCommissioningDialog(*this);
    auto* folder = new QLabel(QStringLiteral("Папка: ") + archive_.Folder(), this);
    folder->setObjectName(QStringLiteral("lblFolder"));
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    twReports_ = new QTreeWidget(this);
    twReports_->setObjectName(QStringLiteral("twReports"));
    twReports_->setHeaderLabels({QStringLiteral("Дата и время"), QStringLiteral("Отчёт")});
    twReports_->setRootIsDecorated(false);
    twReports_->setAllColumnsShowFocus(true);
    twReports_->header()->setStretchLastSection(true);
    twReports_->setMinimumSize(420, 220);
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    btnOpen_ = new QPushButton(QStringLiteral("Открыть"), this);
    btnOpen_->setObjectName(QStringLiteral("btnOpen"));
    btnOpen_->setDefault(true);
    btnOpenCsv_ = new QPushButton(QStringLiteral("Открыть CSV"), this);
    btnOpenCsv_->setObjectName(QStringLiteral("btnOpenCsv"));
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnOpen_);
    buttons->addWidget(btnOpenCsv_);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* box = new QVBoxLayout(this);
    box->addWidget(folder);
    box->addWidget(twReports_, 1);
    box->addWidget(lblStatus_);
    box->addLayout(buttons);
    connect(btnOpen_, &QPushButton::clicked, this, [this] { Open(false); });
    connect(btnOpenCsv_, &QPushButton::clicked, this, [this] { Open(true); });
    connect(twReports_, &QTreeWidget::itemDoubleClicked, this, [this] { Open(false); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    Reload();
}

void ReportsDialog::Reload() {
    reports_ = archive_.List();
    twReports_->clear();
    for (const ReportListing& r : reports_) {
        twReports_->addTopLevelItem(
            new QTreeWidgetItem({r.Time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), r.Title}));
    }
    twReports_->resizeColumnToContents(0);
    const bool any = !reports_.empty();
    lblStatus_->setText(any ? QString() : QStringLiteral("Отчётов пока нет."));
    btnOpen_->setEnabled(any);
    btnOpenCsv_->setEnabled(any);
    if (any)
        twReports_->setCurrentItem(twReports_->topLevelItem(0));
    twReports_->setFocus();
}

void ReportsDialog::Open(bool csv) {
    const int row = twReports_->indexOfTopLevelItem(twReports_->currentItem());
    if (row < 0 || row >= static_cast<int>(reports_.size()))
        return;
    const QString path = csv ? reports_[static_cast<std::size_t>(row)].CsvPath
                             : reports_[static_cast<std::size_t>(row)].HtmlPath;
    if (path.isEmpty() || !open_(path)) {
        const QString message = QStringLiteral("Не удалось открыть отчёт: ") +
                                (path.isEmpty() ? QStringLiteral("файла CSV нет") : path);
        log_(message);
        lblStatus_->setText(message);
    }
}

}  // namespace dln7w
