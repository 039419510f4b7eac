/*
 * Puts the exchange rows in a table with filter boxes, a search line, copying and CSV export. The
 * three constructors differ in where the feed comes from and meet in Build. The feed brackets an
 * append with two signals: KeepPlace notes the scroll position before it, and RestorePlace
 * afterwards either goes to the end or brings the same rows back under the operator's eyes.
 * following_ says which, and adjusting_ keeps the window's own scrolling from changing it. Filter
 * and search controls pass their state to the model, which reports back through MatchesChanged.
 */
#include "console/ExchangeWindow.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/ExchangeCsv.h"
#include "console/ExchangeFeed.h"
#include "console/ExchangeModel.h"
#include "platform/ReportFolder.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

namespace {

// Typing settles before the rows are searched: a search goes through every row.
constexpr int SearchDelayMs = 250;

// The box is ticked before the caller connects its toggled signal, so building the bar does not
// set off FilterChanged.
QCheckBox* KindBox(const char* name, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    return box;
}

}  // namespace

// The feed is borrowed here, and its model may already hold rows gathered before the window was
// made. The other two constructors create a feed as a child of the window, which starts empty.
ExchangeWindow::ExchangeWindow(ExchangeFeed& feed, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(&feed) {
    // The feed may go first when both go with the same parent: nothing here uses it then.
    Build();
}

ExchangeWindow::ExchangeWindow(ConsoleLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(new ExchangeFeed(log, this)) {
    Build();
}

ExchangeWindow::ExchangeWindow(std::size_t maxRows, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(new ExchangeFeed(maxRows, this)) {
    Build();
}

// The order counts: BuildControls hands model_ to the table, and ConnectScrolling needs the scroll
// bar of the table that BuildControls makes.
void ExchangeWindow::Build() {
    setObjectName(QStringLiteral("exchangeWindow"));
    setWindowTitle(QStringLiteral("Окно обмена"));
    model_ = &feed_->Model();
    feed_->SetWindowed(true);
    connect(feed_, &ExchangeFeed::AboutToAppend, this, &ExchangeWindow::KeepPlace);
    connect(feed_, &ExchangeFeed::Appended, this, &ExchangeWindow::RestorePlace);
    BuildControls();
    ConnectScrolling();
    resize(920, 520);
}

ExchangeWindow::~ExchangeWindow() = default;

void ExchangeWindow::BuildControls() {
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tvExchange"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Per-item scrolling makes the scroll bar's value a row number. RestorePlace relies on this
    // when it subtracts a count of removed rows from the kept value.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->installEventFilter(this);
    // Every row one line high, known without asking the model: only rows on screen are drawn.
    const QFontMetrics metrics = table_->fontMetrics();
    QHeaderView* rows = table_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(metrics.height() + 6);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setStretchLastSection(true);
    columns->setHighlightSections(false);
    const int pad = 24;
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text) + pad; };
    table_->setColumnWidth(ExchangeModel::TimeColumn, width(QStringLiteral("00:00:00.000")));
    table_->setColumnWidth(ExchangeModel::DirectionColumn, width(QStringLiteral("Направление")));
    // Wide enough for six bytes. Longer rows are cut with an ellipsis, and the model's tooltip
    // gives their full text.
    table_->setColumnWidth(ExchangeModel::BytesColumn, width(QStringLiteral("6E 00 00 00 00 6E")));
    connect(table_, &QWidget::customContextMenuRequested, this, &ExchangeWindow::ShowRowMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(BuildFilterBar());
    layout->addWidget(BuildSearchBar());
    layout->addWidget(table_, 1);
}

// The menu lives on the stack, so its actions and their shortcuts are gone once exec returns.
// While it is closed, the copy key is handled by eventFilter.
void ExchangeWindow::ShowRowMenu(const QPoint& at) {
    QMenu menu(this);
    QAction* copy =
        menu.addAction(QStringLiteral("Копировать"), this, &ExchangeWindow::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(table_->selectionModel()->hasSelection());
    menu.addAction(QStringLiteral("Выделить всё"), table_, &QTableView::selectAll)
        ->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Экспорт CSV…"), this, &ExchangeWindow::AskExportCsv);
    // A scroll area reports the menu position in viewport coordinates, so it is mapped from the
    // viewport; mapping from the table would be off by the header's height.
    menu.exec(table_->viewport()->mapToGlobal(at));
}

QWidget* ExchangeWindow::BuildFilterBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Показывать:"), bar));
    showSent_ = KindBox("cbShowSent", QStringLiteral("Отправленные"), bar);
    showReceived_ = KindBox("cbShowReceived", QStringLiteral("Принятые"), bar);
    showMessages_ = KindBox("cbShowMessages", QStringLiteral("Сообщения"), bar);
    address_ = new QComboBox(bar);
    address_->setObjectName(QStringLiteral("cbFilterAddress"));
    QStringList items{QStringLiteral("любой")};
    // FilterChanged derives the address from the item's index alone, so the items must stay in
    // ascending order without gaps behind the first one. Index 17, for example, filters for
    // address 16.
    for (int a = 0; a < BroadcastAddress; ++a)
        items << QString::fromStdString(
            HexDecimalText(static_cast<unsigned>(a), DecimalDigits::AsNeeded));
    items << QStringLiteral("все (FF)");
    address_->addItems(items);
    address_->setMaxVisibleItems(20);
    // FilterChanged reads the three boxes and the address list together, so they all exist before
    // the first signal is connected.
    for (QCheckBox* box : {showSent_, showReceived_, showMessages_}) {
        row->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &ExchangeWindow::FilterChanged);
    }
    auto* label = new QLabel(QStringLiteral("Адрес:"), bar);
    label->setBuddy(address_);
    row->addSpacing(12);
    row->addWidget(label);
    row->addWidget(address_);
    // Connected after the items were added, because filling an empty combo box changes its current
    // index. No first call is needed: three ticked boxes and index 0 equal the model's default
    // filter.
    connect(address_, &QComboBox::currentIndexChanged, this, &ExchangeWindow::FilterChanged);
    row->addStretch(1);
    export_ = new QPushButton(QStringLiteral("Экспорт CSV…"), bar);
    export_->setObjectName(QStringLiteral("btnExportCsv"));
    connect(export_, &QPushButton::clicked, this, &ExchangeWindow::AskExportCsv);
    row->addWidget(export_);
    return bar;
}

QWidget* ExchangeWindow::BuildSearchBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("edSearch"));
    search_->setPlaceholderText(QStringLiteral("Найти (Ctrl+F)"));
    search_->setClearButtonEnabled(true);
    auto* label = new QLabel(QStringLiteral("Найти:"), bar);
    label->setBuddy(search_);
    previous_ = new QToolButton(bar);
    previous_->setObjectName(QStringLiteral("btnFindPrevious"));
    previous_->setText(QStringLiteral("Предыдущее"));
    previous_->setToolTip(QStringLiteral("Предыдущее совпадение (Shift+F3)"));
    next_ = new QToolButton(bar);
    next_->setObjectName(QStringLiteral("btnFindNext"));
    next_->setText(QStringLiteral("Следующее"));
    next_->setToolTip(QStringLiteral("Следующее совпадение (F3, Enter)"));
    matches_ = new QLabel(bar);
    matches_->setObjectName(QStringLiteral("lblMatches"));
    row->addWidget(label);
    row->addWidget(search_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(matches_);
    row->addStretch(0);

    // Comes last, as it connects the search line and both buttons made above.
    ConnectSearch();
    return bar;
}

void ExchangeWindow::ConnectSearch() {
    auto* delay = new QTimer(this);
    delay->setSingleShot(true);
    delay->setInterval(SearchDelayMs);
    // A further keystroke restarts the single-shot timer, so the search runs once, after the last
    // one. qOverload picks the start() without an interval argument.
    connect(search_, &QLineEdit::textChanged, delay, qOverload<>(&QTimer::start));
    connect(delay, &QTimer::timeout, this, &ExchangeWindow::SearchChanged);
    // Enter does not wait for the delay: the pending search is cancelled, since FindNext brings
    // the model's search up to date itself.
    connect(search_, &QLineEdit::returnPressed, this, [this, delay] {
        delay->stop();
        FindNext(true);
    });
    connect(previous_, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(next_, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(model_, &ExchangeModel::MatchesChanged, this, &ExchangeWindow::ShowMatchCount);
    // The shortcuts belong to the window, so they also work while the table has the focus.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { FindNext(true); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { FindNext(false); });
}

// ---- following the end --------------------------------------------------------------------

void ExchangeWindow::ConnectScrolling() {
    QScrollBar* bar = table_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ExchangeWindow::BarMoved);
    // The table may work out its scroll range only after RestorePlace has run, and a resize
    // changes it as well, so a following window moves to the new end here too.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (following_)
            ScrollTo(maximum);
    });
    // Counts the rows lost from the top during an append, for RestorePlace. Rows removed further
    // down would not shift the ones above them.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (first == 0)
                    leftAbove_ += last - first + 1;
            });
    // After a filter change the old scroll position refers to other rows, so the window goes back
    // to following the end.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        following_ = true;
        ScrollTo(table_->verticalScrollBar()->maximum());
    });
}

// A list that fits the table has a maximum of 0, so its value of 0 counts as the end and new rows
// are followed.
void ExchangeWindow::BarMoved(int value) {
    // By wheel, keys or the bar itself: only the very end follows.
    if (!adjusting_)
        following_ = value >= table_->verticalScrollBar()->maximum();
}

// setValue emits valueChanged before it returns, which calls BarMoved. The flag makes BarMoved
// ignore that call, so following_ changes through the operator's moves and not through this one.
void ExchangeWindow::ScrollTo(int value) {
    adjusting_ = true;
    table_->verticalScrollBar()->setValue(value);
    adjusting_ = false;
}

// Goes past the feed's waiting queue, so the rows are there on return. The feed's two signals
// still fire, and the scroll position is kept as for a batch from the log.
void ExchangeWindow::Take(const std::vector<LogEntry>& entries, uint64_t skipped) {
    feed_->Append(entries, skipped);
}

// adjusting_ stays set until RestorePlace, so bar movements caused by the table during the append
// do not alter following_. The two must run as a pair.
void ExchangeWindow::KeepPlace() {
    keptValue_ = table_->verticalScrollBar()->value();
    leftAbove_ = 0;
    adjusting_ = true;
}

void ExchangeWindow::RestorePlace() {
    adjusting_ = false;
    // While the operator reads further up, the rows under their eyes stay put even as the
    // oldest leave.
    QScrollBar* bar = table_->verticalScrollBar();
    // With the bar at 50 and 20 rows gone from the top, the same rows now start at 30. With the
    // bar at 10, those rows have left themselves, and the result is held at 0.
    ScrollTo(following_ ? bar->maximum() : std::max(0, keptValue_ - leftAbove_));
}

void ExchangeWindow::ShowAndRaise() {
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// ---- filters and search -------------------------------------------------------------------

void ExchangeWindow::FilterChanged() {
    ExchangeModel::Filter filter;
    filter.Sent = showSent_->isChecked();
    filter.Received = showReceived_->isChecked();
    filter.Messages = showMessages_->isChecked();
    // Item 0 is any address, items 1..256 the addresses 0..255.
    filter.Address = address_->currentIndex() - 1;
    // A filter that differs resets the model, which clears the selection and sends the table to
    // its end; an equal one is ignored there.
    model_->SetFilter(filter);
}

void ExchangeWindow::SearchChanged() {
    model_->SetSearch(search_->text());
}

void ExchangeWindow::ShowMatchCount() {
    // Also runs when rows arrive or leave, so the count follows the log. It covers the rows that
    // pass the filter, not everything stored.
    matches_->setText(search_->text().isEmpty()
                          ? QString()
                          : QStringLiteral("Совпадений: %1").arg(model_->MatchCount()));
}

void ExchangeWindow::FindNext(bool forward) {
    // Typed but not yet searched: searched now.
    model_->SetSearch(search_->text());
    // Without a current row, -1 makes NextMatch start from the first match, or from the last when
    // going backwards.
    const int current = table_->currentIndex().isValid() ? table_->currentIndex().row() : -1;
    const int row = model_->NextMatch(current, forward);
    // Nothing matches, so the current row and the scroll position stay as they are.
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row, 0);
    table_->setCurrentIndex(index);
    // adjusting_ is off here, so if this moves the bar it counts as the operator's own move: a
    // jump to a match further up stops the window from following the end.
    table_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// ---- copy and export ----------------------------------------------------------------------

QString ExchangeWindow::SelectedText() const {
    // The selection model does not promise rows in table order, so they are sorted to copy in the
    // order they are shown.
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows) {
        const auto cells = model_->Cells(index.row());
        // Tabs between cells and line feeds between rows let a spreadsheet paste them into
        // separate cells.
        lines << QStringList(cells.begin(), cells.end()).join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void ExchangeWindow::CopySelection() {
    const QString text = SelectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Qt sends ShortcutOverride before a key is tried as a shortcut. Accepting it for the copy key
// claims that key for the table, and the KeyPress that follows does the copying. Other keys reach
// the default handling, apart from the two jumps below.
bool ExchangeWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (watched != table_ || (!press && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The table by itself would copy one cell.
    if (key->matches(QKeySequence::Copy)) {
        if (press)
            CopySelection();
        event->accept();
        return true;
    }
    // The table by itself goes to the top row first when no row is current.
    const bool toEnd = key->matches(QKeySequence::MoveToEndOfDocument);
    // These jumps act on the press alone. With an empty model the key goes on to the table, as
    // there is no row to make current.
    if (press && (toEnd || key->matches(QKeySequence::MoveToStartOfDocument)) &&
        model_->rowCount() > 0) {
        const QModelIndex row = model_->index(toEnd ? model_->rowCount() - 1 : 0, 0);
        table_->setCurrentIndex(row);
        table_->scrollTo(row);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ExchangeWindow::AskExportCsv() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Экспорт CSV"), QDir::homePath() + QStringLiteral("/обмен.csv"),
        QStringLiteral("CSV (*.csv);;Все файлы (*)"));
    // A cancelled dialog returns an empty path. The rows are collected after the dialog closes, so
    // entries that arrived while it was open are exported too.
    if (!path.isEmpty())
        ExportCsvTo(path);
}

// Writes the rows that pass the current filter, whether selected or not, in table order. Returns
// false after telling the operator the path and the system's reason.
bool ExchangeWindow::ExportCsvTo(const QString& path) {
    std::vector<std::array<QString, ExchangeModel::ColumnCount>> rows;
    rows.reserve(static_cast<std::size_t>(model_->rowCount()));
    for (int row = 0; row < model_->rowCount(); ++row) rows.push_back(model_->Cells(row));
    const QByteArray csv = ExchangeCsv(rows);
    FileError error;
    // The view points into csv without copying, so csv must outlive the call; its explicit size
    // means the data needs no terminating zero.
    if (WriteWholeFile(path.toStdString(), std::string_view(csv.constData(), csv.size()), error))
        return true;
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Не удалось сохранить CSV: %1: %2")
                             .arg(QString::fromStdString(error.Path),
                                  QString::fromStdString(SystemReasonText(error.Errno))));
    return false;
}

}  // namespace dln7w
