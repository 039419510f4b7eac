#pragma once
// The exchange window's rows: a ring of log entries bounded in rows and in bytes, the oldest
// leaving whole, shown through a filter (kinds, one address) with the rows matching a search
// marked. A long received block is cut into rows of RowBytes, so that no row is too long to
// read and the bound in rows bounds the bytes too. Cells are rendered when asked, so only rows
// on screen cost anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "console/ExchangeCsv.h"
#include "session/LogEntry.h"

namespace dln7w {

// Thread safety: owner (user-interface) thread only; entries arrive there in batches.
class ExchangeModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { TimeColumn, DirectionColumn, BytesColumn, MeaningColumn, ColumnCount };
    static_assert(ColumnCount == ExchangeCsvColumns);

    struct Filter {
        bool Sent = true;
        bool Received = true;
        bool Messages = true;  // and connection boundaries
        int Address = -1;      // 0..255: only frames to this address (messages stay); -1: any
        bool operator==(const Filter&) const = default;
    };

    // Received bytes in one row at most.
    static constexpr std::size_t RowBytes = 64;
    // Bytes and characters kept, as many as the log's view keeps.
    static constexpr std::size_t DefaultMaxBytes = std::size_t{8} << 20;

    // Keeps at most `maxRows` rows and about `maxBytes` bytes and characters in them.
    explicit ExchangeModel(std::size_t maxRows, QObject* parent = nullptr,
                           std::size_t maxBytes = DefaultMaxBytes);

    // A batch from the log; `skipped` entries did not fit on the way and are told in a row.
    void Append(const std::vector<LogEntry>& entries, uint64_t skipped);

    void SetFilter(const Filter& filter);
    const Filter& CurrentFilter() const { return filter_; }
    // Rows whose cells contain `text`, case aside; empty: none.
    void SetSearch(const QString& text);
    int MatchCount() const { return static_cast<int>(matches_.size()); }
    // The matching row after (or before) `row`, round the end; -1 when none matches. A row of
    // -1 starts from the top (or the bottom).
    int NextMatch(int row, bool forward) const;
    bool RowMatches(int row) const;

    // The four cells of a shown row as the table shows them.
    std::array<QString, ColumnCount> Cells(int row) const;
    std::size_t StoredEntries() const { return rows_.size(); }
    std::size_t StoredBytes() const { return storedBytes_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    void MatchesChanged();

  private:
    struct Row {
        LogEntry Entry;
        std::array<uint8_t, 4> Carry{};  // an unfinished frame the previous block left
        uint8_t CarryLength = 0;
        bool Continues = false;  // the rest of the block the row before began
    };

    const Row& RowAt(int row) const;
    const Row& BySequence(uint64_t sequence) const;
    bool Passes(const Row& row) const;
    bool Matches(uint64_t sequence) const;
    bool MatchesAcross(const Row& before, const Row& row) const;
    QString Cell(const Row& row, int column) const;
    QString TimeText(int64_t ms) const;
    QString Meaning(const Row& row) const;
    void Store(LogEntry entry);
    void StoreRow(LogEntry entry, bool continues);
    void DropOldest();
    void Rebuild();
    void FindMatches();
    void RemoveLeftRows();

    const std::size_t maxRows_;
    const std::size_t maxBytes_;
    std::deque<Row> rows_;
    std::size_t storedBytes_ = 0;   // bytes and characters in rows_
    uint64_t firstSequence_ = 0;    // of rows_.front()
    std::deque<uint64_t> shown_;    // sequences passing the filter, ascending
    std::deque<uint64_t> matches_;  // those of shown_ matching the search
    std::vector<uint8_t> carry_;    // the receiving connection's unfinished frame
    Filter filter_;
    QString search_;
    mutable int64_t cachedSecond_ = INT64_MIN;
    mutable QString cachedClock_;
};

}  // namespace dln7w
