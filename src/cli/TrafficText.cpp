/*
 * Turns each log entry into one printed line. Line first works out the meaning by the entry's
 * kind, then hands it to TextLine or JsonLine. Received blocks depend on carry_, the unfinished
 * bytes of the block before, so entries must pass through Line in order. JsonLine scans a received
 * block a second time to list its frames and therefore needs the carry as it was before the block.
 */
#include "cli/TrafficText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include "cli/Output.h"
#include "protocol/FrameMeaning.h"
#include "texts/OperatorTexts.h"

namespace dln7w::cli {

namespace {

// The longest direction word: the columns after it line up.
constexpr int DirectionWidth = 10;
constexpr const char* Reset = "\x1b[0m";

QString Hex(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size()))).trimmed();
}

const char* DirectionColour(EntryKind kind) {
    switch (kind) {
        case EntryKind::Sent:
            return "\x1b[36m";
        case EntryKind::Received:
            return "\x1b[33m";
        case EntryKind::Message:
        case EntryKind::Boundary:
            break;
    }
    return "\x1b[2m";
}

const char* KindWord(EntryKind kind) {
    switch (kind) {
        case EntryKind::Sent:
            return "sent";
        case EntryKind::Received:
            return "received";
        case EntryKind::Message:
        case EntryKind::Boundary:
            break;
    }
    return "message";
}

// Address, command and value of a frame, and whether its checksum is right.
QJsonObject FrameFields(const CommandFrame& frame) {
    // The third byte is the low half of the word and the fourth the high half; the low 6 bits are
    // the command, the upper 10 the value. Bytes 0x83 0x02 give 0x0283: command 3, value 10.
    const unsigned word = frame[2] | (unsigned{frame[3]} << 8);
    return {{QStringLiteral("address"), frame[1]},
            {QStringLiteral("command"), static_cast<int>(word & 0x3Fu)},
            {QStringLiteral("value"), static_cast<int>(word >> 6)},
            {QStringLiteral("checksum"), FrameChecksumOk(frame)}};
}

}  // namespace

QString TrafficText::Line(const LogEntry& entry) {
    QString meaning;
    std::vector<uint8_t> carry;
    switch (entry.Kind) {
        case EntryKind::Sent:
            // Bytes of another length are not read as a frame: the line shows them in hex with an
            // empty meaning.
            if (entry.Bytes.size() == FrameSize) {
                CommandFrame frame{};
                std::copy_n(entry.Bytes.begin(), FrameSize, frame.begin());
                meaning = Utf8(FrameText(frame));
            }
            break;
        case EntryKind::Received: {
            // A copy, because carry_ is replaced below while JsonLine still needs the bytes that
            // stood before this block.
            carry = carry_;
            ReceivedScan scan = ScanReceived(carry, entry.Bytes);
            meaning = Utf8(ReceivedText(scan, carry.size()));
            carry_ = std::move(scan.Carry);
            break;
        }
        case EntryKind::Boundary:
            // A frame never spans two connections.
            carry_.clear();
            meaning = BoundaryText(entry);
            break;
        case EntryKind::Message:
            meaning = entry.Text;
            break;
    }
    return json_ ? JsonLine(entry, meaning, carry) : TextLine(entry, meaning);
}

QString TrafficText::SkippedLine(uint64_t count) const {
    // Made into a message entry so the notice takes the same form as other lines. Messages are
    // never scanned, so an empty carry will do.
    const LogEntry entry = MessageEntry(Utf8(SkippedEntriesText(count)));
    return json_ ? JsonLine(entry, entry.Text, {}) : TextLine(entry, entry.Text);
}

QString TrafficText::TextLine(const LogEntry& entry, const QString& meaning) const {
    // Local time for a person reading; JsonLine writes UTC with the date, so a script need not
    // know the time zone.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(entry.TimeMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    // Padded before the colour goes on: escape sequences would count towards the width and shift
    // the columns after it.
    QString direction = EntryDirection(entry.Kind).leftJustified(DirectionWidth);
    if (colour_) {
        direction = QString::fromLatin1(DirectionColour(entry.Kind)) + direction +
                    QString::fromLatin1(Reset);
    }
    QString line = time + QStringLiteral("  ") + direction + QStringLiteral("  ");
    if (!entry.Bytes.empty())
        line += Hex(entry.Bytes) + QStringLiteral("  ");
    return line + meaning;
}

QString TrafficText::JsonLine(const LogEntry& entry, const QString& meaning,
                              const std::vector<uint8_t>& carry) const {
    QJsonObject object{
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(entry.TimeMs, Qt::UTC).toString(Qt::ISODateWithMs)},
        {QStringLiteral("kind"), QString::fromLatin1(KindWord(entry.Kind))},
    };
    if (entry.Kind == EntryKind::Message || entry.Kind == EntryKind::Boundary) {
        object.insert(QStringLiteral("text"), meaning);
    } else {
        object.insert(QStringLiteral("hex"), Hex(entry.Bytes));
        object.insert(QStringLiteral("meaning"), meaning);
    }
    // A sent entry is at most one frame, so its fields go straight into the object. A received
    // block may hold several or none, hence the array below.
    if (entry.Kind == EntryKind::Sent && entry.Bytes.size() == FrameSize) {
        CommandFrame frame{};
        std::copy_n(entry.Bytes.begin(), FrameSize, frame.begin());
        QJsonObject fields = FrameFields(frame);
        fields.remove(QStringLiteral("checksum"));  // made here: always right
        for (auto it = fields.begin(); it != fields.end(); ++it)
            object.insert(it.key(), it.value());
    }
    if (entry.Kind == EntryKind::Received) {
        QJsonArray frames;
        // Scanned with the earlier carry, so a frame begun in the previous block is listed with
        // the block that completes it.
        for (const ReceivedPiece& piece : ScanReceived(carry, entry.Bytes).Pieces) {
            if (piece.Kind == PieceKind::Frame || piece.Kind == PieceKind::BadFrame)
                frames.append(FrameFields(piece.Frame));
        }
        // Inserted even when empty, so a script finds the key on every received line.
        object.insert(QStringLiteral("frames"), frames);
    }
    return CompactJson(object);
}

}  // namespace dln7w::cli
