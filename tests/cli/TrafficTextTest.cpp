// Log entries as lines of text and of JSON, read as the exchange window reads them.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/TrafficText.h"

namespace dln7w::cli {
namespace {

LogEntry Bytes(EntryKind kind, std::vector<uint8_t> bytes) {
    LogEntry entry = BytesEntry(kind, bytes.data(), bytes.size());
    entry.TimeMs = 1'700'000'000'123;
    return entry;
}

// The text after the local time stamp ("hh:mm:ss.zzz  ").
std::string AfterTime(const QString& line) {
    return line.mid(14).toStdString();
}

TEST(TrafficText, LinesAsTheExchangeWindowReadsThem) {
    TrafficText text(false, false);
    const LogEntry sent = Bytes(EntryKind::Sent, {0x6E, 0x05, 0x01, 0x2F, 0x5D});
    const QString line = text.Line(sent);
    EXPECT_EQ(line.left(12),
              QDateTime::fromMSecsSinceEpoch(sent.TimeMs).toString(QStringLiteral("hh:mm:ss.zzz")));
    EXPECT_EQ(AfterTime(line), "отправлено  6E 05 01 2F 5D  05 (5) · зелёный · 188");
    // A frame in two blocks: the second is read with what the first left.
    EXPECT_EQ(AfterTime(text.Line(Bytes(EntryKind::Received, {0x6E, 0xFF}))),
              "принято     6E FF  начало кадра");
    EXPECT_EQ(AfterTime(text.Line(Bytes(EntryKind::Received, {0x30, 0x00, 0x63}))),
              "принято     30 00 63  окончание кадра: все · Вывести адрес · сумма верна");
    // A connection's end forgets an unfinished frame; its row is worded as the exchange
    // window's, without the main log's colon.
    text.Line(Bytes(EntryKind::Received, {0x6E}));
    EXPECT_EQ(AfterTime(text.Line(BoundaryEntry(Connection::Closed, u"COM241"))),
              "сообщение   Отключено COM241");
    EXPECT_EQ(AfterTime(text.Line(Bytes(EntryKind::Received, {0x05, 0x01}))),
              "принято     05 01  не кадр");
    EXPECT_EQ(AfterTime(text.SkippedLine(12)), "сообщение   Не показано записей: 12");
}

TEST(TrafficText, ColourOnlyOnTheDirection) {
    TrafficText text(false, true);
    EXPECT_EQ(AfterTime(text.Line(MessageEntry(u"Подключено к COM241"))),
              "\x1b[2mсообщение \x1b[0m  Подключено к COM241");
}

TEST(TrafficText, JsonLinesForScripts) {
    TrafficText json(true, true);  // colour never reaches JSON
    const auto object = [&json](const LogEntry& entry) {
        return QJsonDocument::fromJson(json.Line(entry).toUtf8()).object();
    };
    const QJsonObject sent = object(Bytes(EntryKind::Sent, {0x6E, 0x0A, 0xC1, 0xFF, 0xC8}));
    EXPECT_EQ(sent["time"].toString(), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(sent["kind"].toString(), "sent");
    EXPECT_EQ(sent["hex"].toString(), "6E 0A C1 FF C8");
    EXPECT_EQ(sent["address"].toInt(), 10);
    EXPECT_EQ(sent["command"].toInt(), 1);
    EXPECT_EQ(sent["value"].toInt(), 1023);
    EXPECT_EQ(sent["meaning"].toString(), "0A (10) · зелёный · 1023");

    // A good frame, a damaged one, and noise.
    const QJsonObject received = object(Bytes(
        EntryKind::Received, {0x6E, 0xFF, 0x30, 0x00, 0x63, 0x6E, 0x05, 0x01, 0x2F, 0x5E, 0x01}));
    EXPECT_EQ(received["kind"].toString(), "received");
    const QJsonArray frames = received["frames"].toArray();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].toObject()["address"].toInt(), 255);
    EXPECT_EQ(frames[0].toObject()["command"].toInt(), 48);
    EXPECT_TRUE(frames[0].toObject()["checksum"].toBool());
    EXPECT_EQ(frames[1].toObject()["value"].toInt(), 188);
    EXPECT_FALSE(frames[1].toObject()["checksum"].toBool());

    const QJsonObject message = object(MessageEntry(u"Потеряна связь с COM241"));
    EXPECT_EQ(message["kind"].toString(), "message");
    EXPECT_EQ(message["text"].toString(), "Потеряна связь с COM241");
    EXPECT_FALSE(message.contains("hex"));
}

}  // namespace
}  // namespace dln7w::cli
