#pragma once
// What the console says to the operator, in Russian (UTF-8), made from what the layers below
// report as values: open outcomes, the port scan's ports and hints, the journal's notices, line
// errors, system error codes, and the session's own log lines. The one place where outcomes
// become text: the session, the commissioning jobs and any front end take their words here.
//
// Thread safety: pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/SerialLink.h"
#include "discovery/PortScan.h"
#include "journal/Journal.h"
#include "platform/LineEvents.h"

namespace dln7w {

// ---- connection ----
// The port's own words for an open that failed: "Невозможно открыть порт!" …; empty for
// Opened.
std::string OpenOutcomeText(OpenOutcome outcome);
// The log line of a connect to `port` ("COM5"): "Подключено к COM5", "Не удалось подключиться к
// COM5", or "Ошибка подключения к COM5 :" and the port's words.
std::string ConnectText(std::string_view port, OpenOutcome outcome);
// "Отключено COM5": the end of a connection (the main log adds ": ").
std::string DisconnectedText(std::string_view port);
// "Потеряна связь с COM5"
std::string LinkLostText(std::string_view port);
// "Не отправлено команд при отключении: 3, из них 1 частично"
std::string UnsentText(uint32_t count, uint32_t partly);
// "Не показано принятых байт: 120"
std::string DroppedBytesText(uint64_t bytes);
// "Отправлена команда: 6E FF 01 2F 63 ", "Ответ устройства: …", "Не удалось отправить команду: …"
// with the bytes in hex.
std::string SentText(std::string_view hex);
std::string ReplyText(std::string_view hex);
std::string SendFailedText(std::string_view hex);
// "Подключено к табло с адресом 0C (12)": the session follows a readdressed panel.
std::string FollowedPanelText(uint8_t address);

// ---- exchange ----
// Which way an entry of the exchange went.
enum class TrafficDirection : uint8_t { Sent, Received, Message };
// The exchange's direction column: "отправлено", "принято", "сообщение".
std::string DirectionText(TrafficDirection direction);
// "Не показано записей: 12": told in place of entries a view could not take.
std::string SkippedEntriesText(uint64_t count);

// ---- ports ----
// "Нет доступных COM-портов!"
std::string NoPortsText();
// "Нет доступа к …", "Порт COM… занят: …", "Папка виртуальных портов … не используется: …"
std::string ScanHintText(const ScanHint& hint);
// The device as the port list shows it: "FT232R USB UART, /dev/ttyUSB0", "Последовательный
// порт" for a port without a name of its own, "Виртуальное табло ДЛН-7W, ttyV0".
std::string DeviceText(const PortInfo& device);
// The selector's item: "COM33 (FT232R USB UART, /dev/ttyUSB0)", or "COM5" alone when nothing is
// known of the device.
std::string PortEntryText(const PortEntry& entry);

// ---- line ----
// Line errors the port reported since they were last told, by kind.
struct LineErrorCounts {
    uint64_t Framing = 0;
    uint64_t Parity = 0;
    uint64_t Overrun = 0;
    uint64_t InputOverflow = 0;

    void Add(LineErrors errors);
    bool Empty() const { return Framing + Parity + Overrun + InputOverflow == 0; }
};
// "Ошибки приёма: кадр 3, чётность 1": the kinds seen, each with its count.
std::string LineErrorsText(const LineErrorCounts& counts);

// ---- journal and files ----
// "Журнал не записывается: <path>: нет места на диске" …
std::string JournalNoticeText(const JournalNotice& notice);
// The reason for a system error code of a file call, as the operator reads it: "нет места на
// диске", "нет доступа" …; the system's own text for a code without words of ours.
std::string SystemReasonText(int error);
// "DLN7W_LOG_LINES=abc не принято: используется 100000"
std::string RefusedSettingText(std::string_view name, std::string_view shown, uint64_t used);

}  // namespace dln7w
