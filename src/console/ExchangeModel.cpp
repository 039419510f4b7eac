/*
 * Holds the log's entries in a deque and shows a filtered, searchable part of them to a table
 * view. A stored row has a running sequence number; shown_ and matches_ keep ascending sequence
 * numbers instead of positions, so dropping the oldest row leaves the remaining numbers valid.
 * Append stores a batch, drops what exceeds the bounds, takes the dropped rows from the view and
 * then announces the new ones. A filter change rebuilds both lists under a model reset, while a
 * search change rebuilds matches_ alone. Cell text is made on demand.
 */
#include "console/ExchangeModel.h"

#include <algorithm>
#include <chrono>

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>

#include "protocol/FrameMeaning.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString BoundaryRow(const LogEntry& entry) {
    return QStringLiteral("—— ") + BoundaryText(entry) + QStringLiteral(" ——");
}

bool IsMessage(EntryKind kind) {
    return kind == EntryKind::Message || kind == EntryKind::Boundary;
}

// The measure behind maxBytes_: raw bytes plus UTF-16 units of text, not real memory use. StoreRow
// adds it and DropOldest takes it off again, so a stored entry must not change in between or
// storedBytes_ drifts.
std::size_t EntrySize(const LogEntry& entry) {
    return entry.Bytes.size() + static_cast<std::size_t>(entry.Text.size());
}

}  // namespace

// Bounds of zero become 1, so there is always room for the newest row.
ExchangeModel::ExchangeModel(std::size_t maxRows, QObject* parent, std::size_t maxBytes)
    : QAbstractTableModel(parent),
      maxRows_(std::max<std::size_t>(maxRows, 1)),
      maxBytes_(std::max<std::size_t>(maxBytes, 1)) {}

// Sent entries, messages and short received blocks stay in one row. With RowBytes at 64, a
// received block of 130 bytes becomes rows of 64, 64 and 2, the last two marked as continuing so
// that a search can look across the cut.
void ExchangeModel::Store(LogEntry entry) {
    if (entry.Kind != EntryKind::Received || entry.Bytes.size() <= RowBytes) {
        StoreRow(std::move(entry), false);
        return;
    }
    // The block's rows share its time; each carries on from the one before.
    for (std::size_t at = 0; at < entry.Bytes.size(); at += RowBytes) {
        LogEntry part;
        part.TimeMs = entry.TimeMs;
        part.Kind = entry.Kind;
        const auto begin = entry.Bytes.begin() + static_cast<std::ptrdiff_t>(at);
        const std::size_t count = std::min(RowBytes, entry.Bytes.size() - at);
        part.Bytes.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
        StoreRow(std::move(part), at > 0);
    }
}

// The carry is copied into the row before the new bytes are scanned, because Passes and Meaning
// later rescan this row by itself and need the bytes that stood before it. Sent entries and
// messages leave carry_ alone, so a frame whose halves arrive around one of them is still joined.
void ExchangeModel::StoreRow(LogEntry entry, bool continues) {
    Row row;
    row.Continues = continues;
    if (entry.Kind == EntryKind::Received) {
        row.CarryLength = static_cast<uint8_t>(std::min(carry_.size(), row.Carry.size()));
        std::copy_n(carry_.begin(), row.CarryLength, row.Carry.begin());
        carry_ = ScanReceived(carry_, entry.Bytes).Carry;
    } else if (entry.Kind == EntryKind::Boundary) {
        // A frame never spans two connections.
        carry_.clear();
    }
    // Measured before the entry is moved into the row, as its contents cannot be relied on
    // afterwards.
    storedBytes_ += EntrySize(entry);
    row.Entry = std::move(entry);
    rows_.push_back(std::move(row));
}

// Needs a non-empty rows_. Numbers in shown_ and matches_ go stale here until RemoveLeftRows trims
// them.
void ExchangeModel::DropOldest() {
    storedBytes_ -= EntrySize(rows_.front().Entry);
    rows_.pop_front();
    ++firstSequence_;
}

// Example with room for 1000 rows and sequences 0 to 989 held: 30 new rows start at firstNew =
// 990, the 20 oldest go, firstSequence_ becomes 20, and sequences 990 to 1019 are offered to the
// filter. The byte bound never removes the last remaining row, however large it is.
void ExchangeModel::Append(const std::vector<LogEntry>& entries, uint64_t skipped) {
    const uint64_t firstNew = firstSequence_ + rows_.size();
    // The notice takes a sequence number of its own, after firstNew was read, so it is filtered
    // and shown like the rows of the batch behind it.
    if (skipped > 0)
        Store(MessageEntry(Utf8(SkippedEntriesText(skipped))));
    for (const LogEntry& entry : entries) Store(entry);
    while (rows_.size() > maxRows_ || (storedBytes_ > maxBytes_ && rows_.size() > 1)) DropOldest();
    RemoveLeftRows();
    std::vector<uint64_t> shown;
    bool matched = false;
    // A batch larger than the bounds may have lost its own first rows already; starting at the
    // larger number skips those.
    for (uint64_t s = std::max(firstNew, firstSequence_); s < firstSequence_ + rows_.size(); ++s) {
        const Row& row = BySequence(s);
        if (!Passes(row))
            continue;
        shown.push_back(s);
        if (!search_.isEmpty() && Matches(s)) {
            matches_.push_back(s);
            matched = true;
        }
    }
    // beginInsertRows needs a non-empty range, so a batch the filter hides completely is not
    // announced.
    if (!shown.empty()) {
        const int first = static_cast<int>(shown_.size());
        beginInsertRows({}, first, first + static_cast<int>(shown.size()) - 1);
        shown_.insert(shown_.end(), shown.begin(), shown.end());
        endInsertRows();
    }
    if (matched)
        emit MatchesChanged();
}

// Works on sequence numbers alone, since the rows behind them are already gone. Both lists ascend,
// so the departed numbers form a prefix: with firstSequence_ at 20 and shown_ holding 5, 12, 20
// and 31, the first two rows are removed.
void ExchangeModel::RemoveLeftRows() {
    const auto left = std::lower_bound(shown_.begin(), shown_.end(), firstSequence_);
    const auto leaving = static_cast<int>(left - shown_.begin());
    const auto unmatched = std::lower_bound(matches_.begin(), matches_.end(), firstSequence_);
    const bool matchesLeft = unmatched != matches_.begin();
    matches_.erase(matches_.begin(), unmatched);
    if (leaving > 0) {
        beginRemoveRows({}, 0, leaving - 1);
        shown_.erase(shown_.begin(), left);
        endRemoveRows();
    }
    if (matchesLeft)
        emit MatchesChanged();
}

void ExchangeModel::SetFilter(const Filter& filter) {
    // An unchanged filter must not reset the model, because a reset costs the view its selection
    // and current row.
    if (filter == filter_)
        return;
    filter_ = filter;
    Rebuild();
}

void ExchangeModel::SetSearch(const QString& text) {
    if (text == search_)
        return;
    search_ = text;
    // The rows stay as they are, and so do the operator's place and selection.
    FindMatches();
    if (!shown_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
    emit MatchesChanged();
}

void ExchangeModel::FindMatches() {
    matches_.clear();
    if (search_.isEmpty())
        return;
    // Walking shown_ in order keeps matches_ ascending, which the binary searches in RowMatches,
    // NextMatch and RemoveLeftRows depend on.
    for (const uint64_t s : shown_) {
        if (Matches(s))
            matches_.push_back(s);
    }
}

void ExchangeModel::Rebuild() {
    beginResetModel();
    shown_.clear();
    for (uint64_t s = firstSequence_; s < firstSequence_ + rows_.size(); ++s) {
        if (Passes(BySequence(s)))
            shown_.push_back(s);
    }
    FindMatches();
    endResetModel();
    emit MatchesChanged();
}

bool ExchangeModel::Passes(const Row& row) const {
    const LogEntry& entry = row.Entry;
    if (IsMessage(entry.Kind))
        return filter_.Messages;
    if ((entry.Kind == EntryKind::Sent && !filter_.Sent) ||
        (entry.Kind == EntryKind::Received && !filter_.Received))
        return false;
    if (filter_.Address < 0)
        return true;
    const auto address = static_cast<uint8_t>(filter_.Address);
    if (entry.Kind == EntryKind::Sent)
        return entry.Bytes.size() > 1 && entry.Bytes[1] == address;
    // Received: a whole frame to that address, its checksum right.
    const ReceivedScan scan = ScanReceived({row.Carry.data(), row.CarryLength}, entry.Bytes);
    // The carried bytes were scanned ahead of the row's own, so a frame begun in an earlier row
    // and completed here counts for this row.
    return std::any_of(scan.Pieces.begin(), scan.Pieces.end(), [address](const auto& piece) {
        return piece.Kind == PieceKind::Frame && piece.Frame[1] == address;
    });
}

bool ExchangeModel::Matches(uint64_t sequence) const {
    const Row& row = BySequence(sequence);
    for (int column = 0; column < ColumnCount; ++column) {
        if (Cell(row, column).contains(search_, Qt::CaseInsensitive))
            return true;
    }
    // The row before is looked up in storage, not in shown_, so it counts even when the filter
    // hides it. Once it has been dropped, only this row's own cells can match.
    return row.Continues && sequence > firstSequence_ &&
           MatchesAcross(BySequence(sequence - 1), row);
}

// Bytes searched for where a block was cut into rows: a hit that begins in the row before and
// ends in this one marks this row.
bool ExchangeModel::MatchesAcross(const Row& before, const Row& row) const {
    // "6E " is three characters a byte: enough bytes either side to hold any hit.
    const std::size_t reach = static_cast<std::size_t>(search_.size()) / 3 + 1;
    const std::vector<uint8_t>& tail = before.Entry.Bytes;
    const std::vector<uint8_t>& head = row.Entry.Bytes;
    const std::size_t fromTail = std::min(reach, tail.size());
    const std::string left =
        FrameToHex(tail.data() + tail.size() - fromTail, static_cast<long>(fromTail));
    const std::string right =
        FrameToHex(head.data(), static_cast<long>(std::min(reach, head.size())));
    const QString joined = QString::fromLatin1(left + right);
    const auto boundary = static_cast<qsizetype>(left.size());
    // A hit wholly in the left part belongs to the earlier row, so the search moves on by one
    // character. If the rows meet as 01 6E and 00 05, the boundary is at 6: "6E 00" is found at 3,
    // and 3 + 5 exceeds 6, so the row is marked; "6E" ends at 5 and is passed over.
    for (qsizetype at = joined.indexOf(search_, 0, Qt::CaseInsensitive); at >= 0 && at < boundary;
         at = joined.indexOf(search_, at + 1, Qt::CaseInsensitive)) {
        if (at + search_.size() > boundary)
            return true;
    }
    return false;
}

bool ExchangeModel::RowMatches(int row) const {
    if (row < 0 || row >= rowCount())
        return false;
    return std::binary_search(matches_.begin(), matches_.end(),
                              shown_[static_cast<std::size_t>(row)]);
}

// Steps strictly past `row` and wraps. With matches in rows 3 and 8, forward from 8 gives 3 and
// backward from 5 gives 3; a lone match is returned again from its own row.
int ExchangeModel::NextMatch(int row, bool forward) const {
    if (matches_.empty())
        return -1;
    uint64_t found = 0;
    if (row < 0 || row >= rowCount()) {
        found = forward ? matches_.front() : matches_.back();
    } else {
        const uint64_t at = shown_[static_cast<std::size_t>(row)];
        if (forward) {
            const auto next = std::upper_bound(matches_.begin(), matches_.end(), at);
            found = next == matches_.end() ? matches_.front() : *next;
        } else {
            const auto next = std::lower_bound(matches_.begin(), matches_.end(), at);
            found = next == matches_.begin() ? matches_.back() : *(next - 1);
        }
    }
    // This finds the number itself, not just its neighbour, because matches_ holds nothing that is
    // absent from shown_.
    return static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), found) - shown_.begin());
}

// Unchecked: the number must lie from firstSequence_ up to, but not including, firstSequence_ +
// rows_.size(). With firstSequence_ at 20, sequence 25 is rows_[5].
const ExchangeModel::Row& ExchangeModel::BySequence(uint64_t sequence) const {
    return rows_[static_cast<std::size_t>(sequence - firstSequence_)];
}

const ExchangeModel::Row& ExchangeModel::RowAt(int row) const {
    return BySequence(shown_[static_cast<std::size_t>(row)]);
}

QString ExchangeModel::TimeText(int64_t ms) const {
    // Rounds down for negative times too, so the milliseconds stay within 0 to 999: 1500 gives
    // second 1 and 500, while -1 gives second -1 and 999.
    const int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    // Rows come in time order: the local clock is worked out once per second.
    if (second != cachedSecond_) {
        cachedClock_ = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("hh:mm:ss."));
        cachedSecond_ = second;
    }
    return cachedClock_ + QStringLiteral("%1").arg(ms - second * 1000, 3, 10, QLatin1Char('0'));
}

QString ExchangeModel::Meaning(const Row& row) const {
    const LogEntry& entry = row.Entry;
    switch (entry.Kind) {
        case EntryKind::Sent:
            // A sent entry of another length cannot be read as a command frame, so its meaning
            // stays empty while its bytes are still shown.
            if (entry.Bytes.size() != FrameSize)
                return {};
            {
                CommandFrame frame{};
                std::copy_n(entry.Bytes.begin(), FrameSize, frame.begin());
                return Utf8(FrameText(frame));
            }
        case EntryKind::Received:
            return Utf8(ReceivedText(ScanReceived({row.Carry.data(), row.CarryLength}, entry.Bytes),
                                     row.CarryLength));
        case EntryKind::Boundary:
            return BoundaryRow(entry);
        case EntryKind::Message:
            break;
    }
    return entry.Text;
}

// Display, search and export take their text from here, so a change to a cell's format also
// changes what a search finds and what a CSV holds.
QString ExchangeModel::Cell(const Row& row, int column) const {
    switch (column) {
        case TimeColumn:
            return TimeText(row.Entry.TimeMs);
        case DirectionColumn:
            return EntryDirection(row.Entry.Kind);
        case BytesColumn: {
            const std::string hex =
                FrameToHex(row.Entry.Bytes.data(), static_cast<long>(row.Entry.Bytes.size()));
            return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())).trimmed();
        }
        case MeaningColumn:
            return Meaning(row);
        default:
            return {};
    }
}

std::array<QString, ExchangeModel::ColumnCount> ExchangeModel::Cells(int row) const {
    const Row& r = RowAt(row);
    return {Cell(r, TimeColumn), Cell(r, DirectionColumn), Cell(r, BytesColumn),
            Cell(r, MeaningColumn)};
}

// Qt asks table models to report no children under a valid parent.
int ExchangeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ExchangeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExchangeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = RowAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Cell(row, index.column());
        case Qt::ToolTipRole:
            // Long blocks of bytes and their meaning do not fit a cell.
            if (index.column() == BytesColumn || index.column() == MeaningColumn)
                return Cell(row, index.column());
            return {};
        case Qt::FontRole:
            if (row.Entry.Kind == EntryKind::Boundary) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::BackgroundRole:
            // Tested before the boundary colour, so a matching boundary row takes the search
            // colour but stays bold.
            if (RowMatches(index.row()))
                return QBrush(QColor(0xFF, 0xF1, 0x9E));
            if (row.Entry.Kind == EntryKind::Boundary)
                return QBrush(QColor(0xDD, 0xE6, 0xF2));
            return {};
        default:
            return {};
    }
}

QVariant ExchangeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case TimeColumn:
            return QStringLiteral("Время");
        case DirectionColumn:
            return QStringLiteral("Направление");
        case BytesColumn:
            return QStringLiteral("Байты");
        case MeaningColumn:
            return QStringLiteral("Значение");
        default:
            return {};
    }
}

}  // namespace dln7w
