#include "session/LogEntry.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "protocol/CommandFrame.h"
#include "session/LogLine.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return FrameToHex(bytes.data(), static_cast<long>(bytes.size()));
}

// The words before a frame's or a block's bytes, as text and as UTF-8.
struct BytesWords {
    std::string Bytes;
    QString Text;
    explicit BytesWords(std::string words)
        : Bytes(std::move(words)), Text(QString::fromStdString(Bytes)) {}
};

const BytesWords& SentWords() {
    static const BytesWords words(SentText({}));
    return words;
}

const BytesWords& ReplyWords() {
    static const BytesWords words(ReplyText({}));
    return words;
}

}  // namespace

LogEntry MessageEntry(QStringView text) {
    LogEntry entry;
    entry.TimeMs = NowMs();
    entry.Text = text.toString();
    return entry;
}

LogEntry BoundaryEntry(Connection side, QStringView port) {
    LogEntry entry;
    entry.TimeMs = NowMs();
    entry.Kind = EntryKind::Boundary;
    entry.Side = side;
    entry.Port = port.toString();
    return entry;
}

QString BoundaryText(const LogEntry& entry) {
    const std::string port = entry.Port.toStdString();
    return QString::fromStdString(entry.Side == Connection::Opened
                                      ? ConnectText(port, OpenOutcome::Opened)
                                      : DisconnectedText(port));
}

LogEntry BytesEntry(EntryKind kind, const uint8_t* bytes, std::size_t count) {
    LogEntry entry;
    entry.TimeMs = NowMs();
    entry.Kind = kind;
    // Copies the block, so the entry does not depend on the caller's buffer afterwards.
    entry.Bytes.assign(bytes, bytes + count);
    return entry;
}

QString EntryMessage(const LogEntry& entry) {
    switch (entry.Kind) {
        case EntryKind::Sent:
            return QString::fromStdString(SentText(Hex(entry.Bytes)));
        case EntryKind::Received:
            return QString::fromStdString(ReplyText(Hex(entry.Bytes)));
        case EntryKind::Boundary:
            // The main log's line of a connection's end has a colon and a blank after the port.
            return entry.Side == Connection::Closed ? BoundaryText(entry) + QStringLiteral(": ")
                                                    : BoundaryText(entry);
        case EntryKind::Message:
            break;
    }
    return entry.Text;
}

QString EntryDirection(EntryKind kind) {
    const TrafficDirection direction = kind == EntryKind::Sent       ? TrafficDirection::Sent
                                       : kind == EntryKind::Received ? TrafficDirection::Received
                                                                     : TrafficDirection::Message;
    return QString::fromStdString(DirectionText(direction));
}

QString EntryLine(const LogEntry& entry) {
    std::string journal;
    return EntryLine(entry, journal);
}

QString EntryLine(const LogEntry& entry, std::string& journal) {
    // Floor, not truncation: a clock before 1970 still stamps the right second.
    const int64_t ms = entry.TimeMs;
    const auto second = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    if (entry.Kind != EntryKind::Sent && entry.Kind != EntryKind::Received) {
        QString line = LogLineAt(second, EntryMessage(entry));
        journal += line.toStdString();
        journal += '\n';
        return line;
    }
    const BytesWords& words = entry.Kind == EntryKind::Sent ? SentWords() : ReplyWords();
    const LogStamp& stamp = LogStampAt(second);
    journal += stamp.Bytes;
    journal += words.Bytes;
    const std::size_t hexAt = journal.size();
    AppendFrameHex(entry.Bytes.data(), entry.Bytes.size(), journal);
    const QLatin1String hex(journal.data() + hexAt, static_cast<qsizetype>(journal.size() - hexAt));
    QString line;
    line.reserve(stamp.Text.size() + words.Text.size() + hex.size());
    line.append(stamp.Text);
    line.append(words.Text);
    line.append(hex);
    journal += '\n';  // after the hex is taken: the text may move
    return line;
}

}  // namespace dln7w
