#include "session/LogEntry.h"

#include <chrono>
#include <ctime>

#include "protocol/CommandFrame.h"
#include "session/LogLine.h"

namespace dln7w {

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QString Hex(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size())));
}

}  // namespace

LogEntry MessageEntry(QStringView text, EntryKind kind) {
    LogEntry entry;
    entry.TimeMs = NowMs();
    entry.Kind = kind;
    entry.Text = text.toString();
    return entry;
}

LogEntry BytesEntry(EntryKind kind, const uint8_t* bytes, std::size_t count) {
    LogEntry entry;
    entry.TimeMs = NowMs();
    entry.Kind = kind;
    entry.Bytes.assign(bytes, bytes + count);
    return entry;
}

QString EntryMessage(const LogEntry& entry) {
    switch (entry.Kind) {
        case EntryKind::Sent:
            return QStringLiteral("Отправлена команда: ") + Hex(entry.Bytes);
        case EntryKind::Received:
            return QStringLiteral("Ответ устройства: ") + Hex(entry.Bytes);
        case EntryKind::Message:
        case EntryKind::Boundary:
            break;
    }
    return entry.Text;
}

QString EntryDirection(EntryKind kind) {
    if (kind == EntryKind::Sent)
        return QStringLiteral("отправлено");
    if (kind == EntryKind::Received)
        return QStringLiteral("принято");
    return QStringLiteral("сообщение");
}

QString SkippedEntriesText(uint64_t count) {
    return QStringLiteral("Не показано записей: %1").arg(count);
}

QString EntryLine(const LogEntry& entry) {
    // Floor, not truncation: a clock before 1970 still stamps the right second.
    const int64_t ms = entry.TimeMs;
    const auto second = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    return LogLineAt(second, EntryMessage(entry));
}

}  // namespace dln7w
