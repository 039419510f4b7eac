#pragma once
// "Окно обмена": the log's entries one row each, to the millisecond, with the bytes and what
// they mean; filtered, searched, copied and exported. A top-level window of its own that the
// main window shows on demand; it is not cleared by connecting or disconnecting, and keeps its
// size for the run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>
#include <QWidget>

#include "session/LogEntry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QPushButton;

namespace dln7w {

class ConsoleLog;
class ExchangeFeed;
class ExchangeModel;

// Thread safety: owner (user-interface) thread only; the log hands it entries there.
class ExchangeWindow final : public QWidget {
    Q_OBJECT

  public:
    // Shows the rows `feed` has kept and takes what it keeps from now on; the feed outlives the
    // window. With a parent it stays a window of its own but closes and goes with the parent.
    explicit ExchangeWindow(ExchangeFeed& feed, QWidget* parent = nullptr);
    // Takes every entry `log` hands out from now on, keeping as many as the log's view does.
    explicit ExchangeWindow(ConsoleLog& log, QWidget* parent = nullptr);
    // Without a log: `maxRows` rows, entries given to Take (tests, tools).
    explicit ExchangeWindow(std::size_t maxRows, QWidget* parent = nullptr);
    ~ExchangeWindow() override;

    // Shows the window where it was, brought to the front.
    void ShowAndRaise();
    // A batch of entries, as the log hands them out.
    void Take(const std::vector<LogEntry>& entries, uint64_t skipped);
    // Whether new rows scroll into view: the operator last left the view at its end.
    bool IsFollowing() const { return following_; }
    // Writes the rows shown to `path` as CSV; a failure is told in a message box.
    bool ExportCsvTo(const QString& path);
    // The selected rows as text, one line each, cells separated by tabs.
    QString SelectedText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    QWidget* BuildFilterBar();
    QWidget* BuildSearchBar();
    void ConnectSearch();
    void ShowRowMenu(const QPoint& at);
    void ConnectScrolling();
    void FilterChanged();
    void SearchChanged();
    void FindNext(bool forward);
    void ShowMatchCount();
    void CopySelection();
    void AskExportCsv();
    void ScrollTo(int value);
    void BarMoved(int value);
    void Build();
    void KeepPlace();
    void RestorePlace();

    ExchangeFeed* feed_ = nullptr;
    ExchangeModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QCheckBox* showSent_ = nullptr;
    QCheckBox* showReceived_ = nullptr;
    QCheckBox* showMessages_ = nullptr;
    QComboBox* address_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* matches_ = nullptr;
    QPushButton* export_ = nullptr;
    int keptValue_ = 0;  // the bar's place before a batch
    bool following_ = true;
    bool adjusting_ = false;  // our own scrolling, not the operator's
    int leftAbove_ = 0;       // rows that left above the view during one batch
};

}  // namespace dln7w
