/*
 * Turns reported outcomes, kinds and error codes into Russian sentences, filling in the path,
 * port, count or address that came with them. Larger texts are put together from smaller ones: a
 * journal notice takes its cause from the error-code table, and a port entry wraps the device
 * text. The functions keep no state of their own and can be called in any order; running line
 * error counts live in a struct the caller owns. The enum switches have no default, and some of
 * their kinds leave by break to the return after the switch.
 */
#include "texts/OperatorTexts.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/JournalFolder.h"
#include "protocol/CommandFrame.h"

namespace dln7w {

namespace {

// Copies `a` into a string first because a string_view has no `+` with text; the result owns its
// characters and outlives both views.
std::string Joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

std::string Number(uint64_t n) {
    return std::to_string(n);
}

// Only the refusing values have words. Trusted and Missing give an empty string, which would leave
// the caller's sentence ending in a bare colon.
std::string FolderRefusal(FolderTrust trust) {
    switch (trust) {
        case FolderTrust::NotAFolder:
            return "это не папка";
        case FolderTrust::OtherOwner:
            return "она принадлежит другому пользователю";
        case FolderTrust::WritableByOthers:
            return "в неё могут писать другие пользователи";
        case FolderTrust::Trusted:
        case FolderTrust::Missing:
            break;
    }
    return {};
}

std::string PermissionText(const ScanHint& hint) {
    const std::string start = "Нет доступа к " + hint.Path + ": ";
    // Joining the group is advised only when the hint marks it as a serial group; otherwise the
    // group is merely named, as part of the reason.
    if (hint.SerialGroup)
        return start + "добавьте пользователя в группу " + hint.Group;
    return start + "устройство принадлежит другому пользователю или группе (" + hint.Group + ")";
}

std::string InUseText(const ScanHint& hint) {
    const std::string start =
        "Порт COM" + std::to_string(hint.Com) + " занят: " + hint.Path + " открыт ";
    // The holder may be unknown, so it is tested before its name and pid are read; without it the
    // text still says that the port is taken.
    if (hint.Holder)
        return start + "программой " + hint.Holder->Name + " (pid " +
               std::to_string(hint.Holder->Pid) + ")";
    return start + "другой программой";
}

}  // namespace

// ---- connection ------------------------------------------------------------------------------

std::string OpenOutcomeText(OpenOutcome outcome) {
    // NoCloseEvent gives an empty string just as Opened does, so an empty result alone does not
    // mean that the port opened.
    switch (outcome) {
        case OpenOutcome::AlreadyOpen:
            return "Заданный порт уже открыт!";
        case OpenOutcome::CannotOpen:
            return "Невозможно открыть порт!";
        case OpenOutcome::NotSerial:
            return "Задан не COM-порт";
        case OpenOutcome::SettingsRefused:
            return "Неверно заданы параметры порта!";
        case OpenOutcome::NoReader:
            return "Невозможно создать Read thread";
        case OpenOutcome::NoWriter:
            return "Невозможно создать Write thread";
        case OpenOutcome::NoCloseEvent:
        case OpenOutcome::Opened:
            break;
    }
    return {};
}

// The two outcomes without words are answered first. Were NoCloseEvent to reach the last line, the
// text would end at " :" with no reason after it.
std::string ConnectText(std::string_view port, OpenOutcome outcome) {
    if (outcome == OpenOutcome::Opened)
        return Joined("Подключено к ", port);
    // No words of the port's own: the open just did not happen.
    if (outcome == OpenOutcome::NoCloseEvent)
        return Joined("Не удалось подключиться к ", port);
    return Joined("Ошибка подключения к ", port) + " :" + OpenOutcomeText(outcome);
}

std::string DisconnectedText(std::string_view port) {
    return Joined("Отключено ", port);
}

std::string LinkLostText(std::string_view port) {
    return Joined("Потеряна связь с ", port);
}

// `partly` is a share of `count`, not an addition to it: 3 and 1 mean three commands unsent, one
// of them begun. Neither number is checked against the other.
std::string UnsentText(uint32_t count, uint32_t partly) {
    std::string text = "Не отправлено команд при отключении: " + Number(count);
    // Told apart: the start of such a frame did reach the line.
    if (partly > 0)
        text += ", из них " + Number(partly) + " частично";
    return text;
}

std::string DroppedBytesText(uint64_t bytes) {
    return "Не показано принятых байт: " + Number(bytes);
}

std::string SentText(std::string_view hex) {
    return Joined("Отправлена команда: ", hex);
}

std::string ReplyText(std::string_view hex) {
    return Joined("Ответ устройства: ", hex);
}

std::string SendFailedText(std::string_view hex) {
    return Joined("Не удалось отправить команду: ", hex);
}

std::string FollowedPanelText(uint8_t address) {
    return "Подключено к табло с адресом " + HexDecimalText(address, DecimalDigits::AtLeastTwo);
}

// ---- exchange --------------------------------------------------------------------------------

std::string DirectionText(TrafficDirection direction) {
    // Message shares the final return, so a value outside the enum would also read as "сообщение".
    switch (direction) {
        case TrafficDirection::Sent:
            return "отправлено";
        case TrafficDirection::Received:
            return "принято";
        case TrafficDirection::Message:
            break;
    }
    return "сообщение";
}

std::string SkippedEntriesText(uint64_t count) {
    return "Не показано записей: " + Number(count);
}

// ---- ports -----------------------------------------------------------------------------------

std::string NoPortsText() {
    return "Нет доступных COM-портов!";
}

std::string ScanHintText(const ScanHint& hint) {
    // Each kind reads its own fields of the hint: the group for NoPermission, the port number and
    // holder for InUse, the folder's trust for the refused folder, whose text follows the switch.
    switch (hint.What) {
        case ScanHint::Kind::NoPermission:
            return PermissionText(hint);
        case ScanHint::Kind::InUse:
            return InUseText(hint);
        case ScanHint::Kind::VirtualFolderRefused:
            break;
    }
    return "Папка виртуальных портов " + hint.Path +
           " не используется: " + FolderRefusal(hint.Trust);
}

std::string DeviceText(const PortInfo& device) {
    // The order of the tests matters: a virtual panel keeps its fixed name even when it has a
    // description, and the general words serve only a real port whose description is empty.
    std::string text = device.VirtualPanel          ? "Виртуальное табло ДЛН-7W"
                       : device.Description.empty() ? "Последовательный порт"
                                                    : device.Description;
    // The location is added to whichever name was chosen; an empty one adds no comma.
    if (!device.Location.empty())
        text += ", " + device.Location;
    return text;
}

std::string PortEntryText(const PortEntry& entry) {
    // `Device` may be unset and must be tested before it is dereferenced below; the bare port name
    // is then the whole entry.
    if (!entry.Device)
        return entry.Name;
    return entry.Name + " (" + DeviceText(*entry.Device) + ")";
}

// ---- line ------------------------------------------------------------------------------------

void LineErrorCounts::Add(LineErrors errors) {
    // Each flag adds at most one per call, so the totals count reports in which a kind was seen,
    // not damaged bytes. A report with framing and parity together raises both.
    Framing += errors.Has(LineError::Framing) ? 1 : 0;
    Parity += errors.Has(LineError::Parity) ? 1 : 0;
    Overrun += errors.Has(LineError::Overrun) ? 1 : 0;
    InputOverflow += errors.Has(LineError::InputOverflow) ? 1 : 0;
}

std::string LineErrorsText(const LineErrorCounts& counts) {
    // The order of this table is the order in the text. A new kind needs a row here as well as a
    // field, a line in Add and a term in Empty.
    const std::array<std::pair<uint64_t, const char*>, 4> kinds{{
        {counts.Framing, "кадр"},
        {counts.Parity, "чётность"},
        {counts.Overrun, "переполнение приёмника"},
        {counts.InputOverflow, "переполнение буфера"},
    }};
    std::string text = "Ошибки приёма: ";
    // Tracks whether a kind has been written yet, since the loop position cannot tell: with
    // framing 0, parity 2 and overrun 1, parity comes first without a comma, giving "чётность 2,
    // переполнение приёмника 1". With all counts zero only the heading is returned.
    bool first = true;
    for (const auto& [count, name] : kinds) {
        if (count == 0)
            continue;
        // `name` is made a std::string because two plain char pointers cannot be added.
        text += (first ? "" : ", ") + std::string(name) + " " + Number(count);
        first = false;
    }
    return text;
}

// ---- journal and files -----------------------------------------------------------------------

std::string JournalNoticeText(const JournalNotice& notice) {
    using Kind = JournalNotice::Kind;
    // SystemCode is read only for NotWritten and NotSaved, Count only for Resumed and
    // ReceivedNotLogged; the latter's text follows the switch.
    switch (notice.What) {
        case Kind::NotWritten:
            return "Журнал не записывается: " + notice.Path + ": " +
                   SystemReasonText(notice.SystemCode);
        // The braces limit `text` to this case; without them the later labels would jump over its
        // initialisation, which does not compile. A count of 0 leaves out the bracketed part.
        case Kind::Resumed: {
            std::string text = "Журнал снова записывается: " + notice.Path;
            if (notice.Count > 0)
                text += " (не записано строк: " + Number(notice.Count) + ")";
            return text;
        }
        case Kind::Lagging:
            return "Журнал не успевает записываться на диск, строки пропускаются";
        case Kind::Saved:
            return "Журнал сохранён в " + notice.Path;
        case Kind::NotSaved:
            return "Не удалось сохранить журнал в " + notice.Path + ": " +
                   SystemReasonText(notice.SystemCode);
        case Kind::ReceivedNotLogged:
            break;
    }
    return "Не записано в журнал принятых байт: " + Number(notice.Count);
}

// Takes the code as an argument instead of reading errno, which later calls may have changed by
// the time the text is made.
std::string SystemReasonText(int error) {
    // Tested ahead of the switch, so the quota wording wins even where its value equals one of the
    // cases.
    if (error == QuotaExceededErrno)
        return "превышена дисковая квота";
    switch (error) {
        case ENOSPC:
            return "нет места на диске";
        case EFBIG:
            return "превышен допустимый размер файла";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "файловая система только для чтения";
        case EIO:
            return "ошибка ввода-вывода";
        case ENOTDIR:
            return "на месте папки файл или ссылка";
        case ENOENT:
            return "путь не существует";
        case EEXIST:
            return "файл уже существует";
        case ENAMETOOLONG:
            return "слишком длинный путь";
        default:
            // Codes without an entry above get the C library's wording, whose language follows the
            // process locale and may not be Russian.
            return std::strerror(error);
    }
}

// `shown` is printed as given, so a value that is no number can be quoted, while `used` is the
// number in force. Joined yields a std::string, which lets the rest be added with `+`.
std::string RefusedSettingText(std::string_view name, std::string_view shown, uint64_t used) {
    return Joined(name, "=") + std::string(shown) + " не принято: используется " + Number(used);
}

}  // namespace dln7w
