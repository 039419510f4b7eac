#pragma once
// One log entry, made once where it happens: when, what kind of event, the bytes of a frame sent
// or of a block received, and the text of a message. The main log's line and the exchange
// window's row are both rendered from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

namespace dln7w {

enum class EntryKind : uint8_t {
    Message,
    Sent,      // a frame whose bytes have left the port
    Received,  // bytes from the peer, as one read delivered them
    Boundary,  // a connection began or ended
};

// Which end of a connection a boundary is.
enum class Connection : uint8_t { Opened, Closed };

// Thread safety: a value, made on any thread and handed over whole.
struct LogEntry {
    int64_t TimeMs = 0;  // milliseconds since the epoch
    EntryKind Kind = EntryKind::Message;
    std::vector<uint8_t> Bytes;            // Sent and Received
    QString Text;                          // Message
    Connection Side = Connection::Opened;  // Boundary
    QString Port;                          // Boundary: the port as the operator knows it, "COM5"
};

// Stamped with the current time; any thread.
LogEntry MessageEntry(QStringView text);
LogEntry BytesEntry(EntryKind kind, const uint8_t* bytes, std::size_t count);
LogEntry BoundaryEntry(Connection side, QStringView port);

// A boundary in words: "Подключено к COM5", "Отключено COM5".
QString BoundaryText(const LogEntry& entry);

// The main log's message: "Отправлена команда: " or "Ответ устройства: " followed by the bytes
// in hex, a boundary's words ("Отключено COM5: " with a colon), else the text.
QString EntryMessage(const LogEntry& entry);
// Which way the entry went, as the exchange window's direction column says it: "отправлено",
// "принято", or "сообщение" for messages and connection boundaries.
QString EntryDirection(EntryKind kind);
// The main log's line: the entry's second stamped as "dd.mm.yyyy hh:nn:ss: ", then its message.
QString EntryLine(const LogEntry& entry);
// EntryLine, and the journal's line appended to `journal`: the same text in UTF-8 and a '\n'.
// A frame's or a block's line is made straight from its bytes, with no text converted.
QString EntryLine(const LogEntry& entry, std::string& journal);

}  // namespace dln7w
