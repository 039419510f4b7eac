// The operator's words for what the layers report, where no other suite reads them: outcomes
// that a pseudo-terminal never gives, counts, and the parts the other texts are made of.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "protocol/CommandFrame.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

// Each row checks two functions on one outcome: OpenOutcomeText gives the driver's words alone,
// and ConnectText puts the port name and, for a failure, those same words into the session's line.
// The comparison is exact, down to the space before the colon and none after it.
TEST(OperatorTexts, EveryOpenOutcome) {
    struct Case {
        OpenOutcome outcome;
        const char* port;  // the driver's own words
        const char* log;   // the session's line for COM5
    };
    // An empty `port` text does not mean success: Opened and NoCloseEvent both have one, and only
    // ConnectText tells them apart.
    const Case cases[] = {
        {OpenOutcome::Opened, "", "Подключено к COM5"},
        {OpenOutcome::AlreadyOpen, "Заданный порт уже открыт!",
         "Ошибка подключения к COM5 :Заданный порт уже открыт!"},
        {OpenOutcome::CannotOpen, "Невозможно открыть порт!",
         "Ошибка подключения к COM5 :Невозможно открыть порт!"},
        {OpenOutcome::NotSerial, "Задан не COM-порт",
         "Ошибка подключения к COM5 :Задан не COM-порт"},
        {OpenOutcome::SettingsRefused, "Неверно заданы параметры порта!",
         "Ошибка подключения к COM5 :Неверно заданы параметры порта!"},
        // No close event: the open did not happen, and the port has no words for it.
        {OpenOutcome::NoCloseEvent, "", "Не удалось подключиться к COM5"},
        {OpenOutcome::NoReader, "Невозможно создать Read thread",
         "Ошибка подключения к COM5 :Невозможно создать Read thread"},
        {OpenOutcome::NoWriter, "Невозможно создать Write thread",
         "Ошибка подключения к COM5 :Невозможно создать Write thread"},
    };
    for (const Case& c : cases) {
        // Both expectations run for every row, so the trace names the row that failed.
        SCOPED_TRACE(c.log);
        EXPECT_EQ(OpenOutcomeText(c.outcome), c.port);
        EXPECT_EQ(ConnectText("COM5", c.outcome), c.log);
    }
}

TEST(OperatorTexts, ConnectionLines) {
    EXPECT_EQ(DisconnectedText("COM241"), "Отключено COM241");
    EXPECT_EQ(LinkLostText("COM241"), "Потеряна связь с COM241");
    // The second number is a part of the first, not an addition to it: of 3 unsent commands 1 went
    // out partly. At zero the whole clause is dropped.
    EXPECT_EQ(UnsentText(3, 0), "Не отправлено команд при отключении: 3");
    EXPECT_EQ(UnsentText(3, 1), "Не отправлено команд при отключении: 3, из них 1 частично");
    EXPECT_EQ(DroppedBytesText(120), "Не показано принятых байт: 120");
    // The byte dump ends in a space, and the text keeps it as given.
    EXPECT_EQ(SentText("6E FF 01 2F 63 "), "Отправлена команда: 6E FF 01 2F 63 ");
    EXPECT_EQ(ReplyText("01 "), "Ответ устройства: 01 ");
    EXPECT_EQ(SendFailedText("6E FF 00 00 93 "), "Не удалось отправить команду: 6E FF 00 00 93 ");
    // The address comes as a number and is shown in hexadecimal first, then in decimal: 12 gives
    // 0C (12).
    EXPECT_EQ(FollowedPanelText(12), "Подключено к табло с адресом 0C (12)");
    EXPECT_EQ(NoPortsText(), "Нет доступных COM-портов!");
}

TEST(OperatorTexts, DevicesAsThePortListShowsThem) {
    struct Case {
        PortInfo device;
        const char* text;
    };
    // An empty description falls back to the general words for a serial port, and an empty node
    // drops the comma with it. The flag set in the COM241 row picks the virtual panel's words
    // instead of that fallback.
    const Case cases[] = {
        {{"COM33", "FT232R USB UART", "/dev/ttyUSB0"}, "FT232R USB UART, /dev/ttyUSB0"},
        {{"COM3", "", "ttyS2"}, "Последовательный порт, ttyS2"},
        {{"COM3", "", ""}, "Последовательный порт"},
        {{"COM241", "", "ttyV0", true}, "Виртуальное табло ДЛН-7W, ttyV0"},
        {{"COM5", "USB Serial Port", ""}, "USB Serial Port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeviceText(c.device), c.text);
        // The list entry wraps the device text in brackets after the name, as in "COM3
        // (Последовательный порт, ttyS2)".
        EXPECT_EQ(PortEntryText({c.device.Name, c.device}), c.device.Name + " (" + c.text + ")");
    }
    // Without a device the name stands alone, with no empty brackets.
    EXPECT_EQ(PortEntryText({"COM10", std::nullopt}), "COM10");
}

TEST(OperatorTexts, LineErrorsCountEachKindSeen) {
    LineErrorCounts counts;
    EXPECT_TRUE(counts.Empty());
    // One call may carry several kinds, and each is counted separately: framing comes in two calls
    // and gives 2, the overflow in one and gives 1.
    counts.Add(LineError::Framing | LineError::InputOverflow);
    counts.Add(LineError::Framing);
    // An empty set of errors changes no count.
    counts.Add({});
    EXPECT_FALSE(counts.Empty());
    EXPECT_EQ(LineErrorsText(counts), "Ошибки приёма: кадр 2, переполнение буфера 1");
    // Making the text does not reset the counts. The kinds keep a fixed order, so parity and
    // overrun, added last, still stand before the overflow.
    counts.Add(LineError::Parity | LineError::Overrun);
    EXPECT_EQ(LineErrorsText(counts),
              "Ошибки приёма: кадр 2, чётность 1, переполнение приёмника 1, переполнение буфера 1");
}

TEST(OperatorTexts, JournalNotices) {
    using Kind = JournalNotice::Kind;
    struct Case {
        JournalNotice notice;
        const char* text;
    };
    // The last number counts lost lines for Resumed, where zero drops the brackets, but bytes for
    // ReceivedNotLogged. The errno value turns into Russian words after the path.
    const Case cases[] = {
        {{Kind::NotWritten, "/j", ENOSPC, 0}, "Журнал не записывается: /j: нет места на диске"},
        {{Kind::Resumed, "/j/a.log", 0, 0}, "Журнал снова записывается: /j/a.log"},
        {{Kind::Resumed, "/j/a.log", 0, 7},
         "Журнал снова записывается: /j/a.log (не записано строк: 7)"},
        {{Kind::Lagging, "", 0, 0}, "Журнал не успевает записываться на диск, строки пропускаются"},
        {{Kind::Saved, "/copy.log", 0, 0}, "Журнал сохранён в /copy.log"},
        {{Kind::NotSaved, "/copy.log", EACCES, 0},
         "Не удалось сохранить журнал в /copy.log: нет доступа"},
        {{Kind::ReceivedNotLogged, "", 0, 4096}, "Не записано в журнал принятых байт: 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JournalNoticeText(c.notice), c.text);
    }
}

TEST(OperatorTexts, SettingRefusedAndAddresses) {
    EXPECT_EQ(RefusedSettingText("DLN7W_LOG_LINES", "abc", 100000),
              "DLN7W_LOG_LINES=abc не принято: используется 100000");
    // One rule per use: the address list pads the decimal to two digits, the meaning does not.
    EXPECT_EQ(HexDecimalText(0, DecimalDigits::AtLeastTwo), "00 (00)");
    // Only the decimal part follows the chosen rule; the hexadecimal part has two digits either
    // way.
    EXPECT_EQ(HexDecimalText(0, DecimalDigits::AsNeeded), "00 (0)");
    EXPECT_EQ(HexDecimalText(254, DecimalDigits::AtLeastTwo), "FE (254)");
    // Two hexadecimal digits are a minimum, not a limit: 1500 is 5*256 + 13*16 + 12, so 5DC.
    EXPECT_EQ(HexDecimalText(1500, DecimalDigits::AsNeeded), "5DC (1500)");
}

}  // namespace
}  // namespace dln7w
