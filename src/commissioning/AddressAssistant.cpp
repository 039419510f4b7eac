/*
 * Gives panels on a bus their addresses one at a time, as a dialogue of stages that the operator's
 * answers move along. Submit checks an entry and stores it in pending_. Answer then leads through
 * StopLoadTest (only while a load test runs) and ConfirmOnePanel to the sending, and on to
 * PanelShows. A yes there confirms the row and returns to Entry; a no leads to NotConfirmed, where
 * Choose shows the address again, resends or gives up. The sheet in work_ holds the lasting
 * result, while pending_ lives only as long as its panel is in hand. Finish, LinkLost and
 * Interrupt all close the dialogue through End.
 */
#include "commissioning/AddressAssistant.h"

#include <algorithm>

#include "commissioning/AddressText.h"
#include "protocol/CommandFrame.h"

namespace dln7w {

AddressAssistant::AddressAssistant(CommandLine& line, BusWork& work, QObject* parent)
    : QObject(parent), line_(line), work_(work) {
    // A panel being addressed was a row of the sheet that just went: its question goes too
    // (the old sheet keeps it "не подтверждён").
    connect(&work_, &BusWork::SheetReplaced, this, [this] {
        pending_ = Pending{};
        if (stage_ != Stage::Ended && stage_ != Stage::Entry)
            SetStage(Stage::Entry);
    });
}

// Changed goes out even when the stage stays the same, and after stage_ is stored. Callers
// therefore bring pending_, the counters and outcome_ up to date first: a directly connected slot
// may read them during the call.
void AddressAssistant::SetStage(Stage stage) {
    stage_ = stage;
    emit Changed();
}

// work_.Begin comes first because the loop below reads the sheet that is current after it.
// SetStage comes last, so listeners see the counters already reset.
void AddressAssistant::Begin() {
    work_.Begin(line_.PortName());
    pending_ = Pending{};
    assigned_ = 0;
    handled_ = 0;
    overridable_ = false;
    outcome_.clear();
    lastGiven_ = 0;
    // Proposals continue above the highest address already used on the sheet, whether confirmed or
    // not; rows with Addressing::None do not count. With rows addressed 3 and 7, lastGiven_
    // becomes 7 and the search starts at 8.
    for (const SheetPanel& p : work_.Sheet().Panels) {
        if (p.Addressed != Addressing::None)
            lastGiven_ = std::max(lastGiven_, p.Address);
    }
    SetStage(Stage::Entry);
}

std::optional<std::size_t> AddressAssistant::PlannedPanel() const {
    return work_.NextPlanned();
}

// A planned panel gets exactly its planned address. Otherwise the search runs upwards only,
// passing over the source address and addresses that have a holder: after 4, with 5 held, it
// proposes 6. Gaps below lastGiven_ are not proposed.
uint8_t AddressAssistant::ProposedAddress() const {
    if (const auto planned = PlannedPanel())
        return static_cast<uint8_t>(work_.Sheet().Panels[*planned].Address);
    // The counter is an int, so it can step past LargestPanelAddress and end the loop without
    // wrapping as a uint8_t could.
    for (int a = lastGiven_ + 1; a <= LargestPanelAddress; ++a) {
        const auto address = static_cast<uint8_t>(a);
        if (address != Source() && work_.AddressHolder(address, std::nullopt).isEmpty())
            return address;
    }
    // Nothing above is free, so the next number is offered, capped at the largest address. It may
    // be one that is held or equals the source; Submit checks it like any typed address.
    return static_cast<uint8_t>(std::min(lastGiven_ + 1, LargestPanelAddress));
}

// Returns the text unchanged and records whether the same entry may be submitted again with reuse
// allowed. Submit clears the flag at its start, so refusals returned without this call are not
// overridable.
QString AddressAssistant::Refuse(const QString& why, bool overridable) {
    overridable_ = overridable;
    return why;
}

// An empty result means the serial number is acceptable. Only a planned row that names a serial
// number demands one; without a plan, or with none in the plan, any input passes, including an
// empty one. Letter case is ignored, so "ab12" matches "AB12".
QString AddressAssistant::CheckSerial(const QString& serial,
                                      std::optional<std::size_t> planned) const {
    if (!planned)
        return QString();
    const QString name = PanelName(work_.Sheet(), *planned);
    const QString& expected = work_.Sheet().Panels[*planned].Serial;
    if (expected.isEmpty())
        return QString();
    if (serial.isEmpty())
        return QStringLiteral("Отсканируйте или введите серийный номер табло %1").arg(name);
    if (serial.compare(expected, Qt::CaseInsensitive) != 0) {
        return QStringLiteral(
                   "Серийный номер %1 не тот: по плану у %2 — %3. Подключено другое "
                   "табло?")
            .arg(serial, name, expected);
    }
    return QString();
}

// Returns an empty string when the entry is accepted, otherwise the reason for the operator. Until
// every check has passed pending_ is untouched, and nothing is sent here: the commands wait for
// the answer at ConfirmOnePanel.
QString AddressAssistant::Submit(const QString& serialText, const QString& newAddress,
                                 Reuse reuse) {
    overridable_ = false;
    if (stage_ == Stage::Ended)
        return QStringLiteral("Назначение адресов завершено");
    if (stage_ != Stage::Entry)
        return QStringLiteral("Сначала ответьте на вопрос о текущем табло");
    if (!line_.Connected())
        return QStringLiteral("Нет подключения к шине");
    // Trims the ends and turns inner runs of white space into one space, so a line end after a
    // scanned number does not make it differ from the plan.
    const QString serial = serialText.simplified();
    const std::optional<std::size_t> planned = PlannedPanel();
    // An empty address field accepts the planned address; without a plan the empty text goes to
    // the parser as it is.
    const QString typed = newAddress.trimmed().isEmpty() && planned
                              ? QString::number(work_.Sheet().Panels[*planned].Address)
                              : newAddress;
    const NewAddressInput input = ParseNewAddress(typed);
    if (!input.Address)
        return Refuse(input.Refusal, false);
    const uint8_t address = *input.Address;
    // The plan is binding: another address is refused even when reuse is allowed.
    if (planned && work_.Sheet().Panels[*planned].Address != address) {
        return Refuse(QStringLiteral("По плану табло %1 получает адрес %2")
                          .arg(PanelName(work_.Sheet(), *planned))
                          .arg(work_.Sheet().Panels[*planned].Address),
                      false);
    }
    // When no source address is known, the optional is empty, the comparison is false and the
    // check does not apply.
    if (Source() == address) {
        return Refuse(QStringLiteral("Адрес %1 — заводской: с ним приходят новые табло, и "
                                     "следующее новое табло отвечало бы вместе с этим")
                          .arg(address),
                      false);
    }
    if (const QString wrong = CheckSerial(serial, planned); !wrong.isEmpty())
        return Refuse(wrong, false);
    // The same panel tried before keeps its row: its attempts add up there. One that took its
    // address is not at the factory address any more: its serial number again is a mistake.
    std::optional<std::size_t> row = planned ? planned : work_.PanelWithSerial(serial);
    // With row cleared, SendPending would add a new row rather than overwrite the confirmed one.
    if (!planned && row && work_.Sheet().Panels[*row].Addressed == Addressing::Confirmed)
        row.reset();
    const QString holder = work_.AddressHolder(address, row);
    const QString serialHolder = work_.SerialHolder(serial, row);
    // The address is reported before the serial number when both are held. Any Reuse value but
    // Refused passes here, and the holder's name is then kept in pending_ for the sheet.
    if ((!holder.isEmpty() || !serialHolder.isEmpty()) && reuse == Reuse::Refused) {
        const QString taken =
            !holder.isEmpty()
                ? QStringLiteral("Адрес %1 уже у %2").arg(AddressListText(address), holder)
                : QStringLiteral("Серийный номер %1 уже у %2").arg(serial, serialHolder);
        return Refuse(taken + QStringLiteral(". Повторить его можно только явно, и это будет "
                                             "записано в лист шины"),
                      true);
    }
    // The source address is fixed at this point, so the question, the command and PanelReaddressed
    // all speak of the same one.
    pending_ =
        Pending{address, serial, row, Source(), !holder.isEmpty() ? holder : serialHolder, false};
    Advance();
    return QString();
}

// Shared by a first attempt and a resend, so a load test started in between is asked about again.
void AddressAssistant::Advance() {
    SetStage(line_.LoadTestRunning() ? Stage::StopLoadTest : Stage::ConfirmOnePanel);
}

void AddressAssistant::SendPending() {
    // Serial and Reused are written only when there is something to write, so an empty entry does
    // not erase what the row already holds. Attempts grows with each sending, resends included.
    const auto change = [this](SheetPanel& p) {
        if (!pending_.Serial.isEmpty())
            p.Serial = pending_.Serial;
        p.Address = pending_.NewAddress;
        p.Addressed = Addressing::Unconfirmed;
        ++p.Attempts;
        p.OnePanelByFixture = pending_.Fixture;
        if (!pending_.Reused.isEmpty())
            p.Reused = pending_.Reused;
    };
    // Counts panels rather than commands: one panel sent its address and then resent it twice adds
    // 1 to handled_ and 3 to its row's Attempts.
    if (!pending_.Resend)
        ++handled_;
    // Set even though the address is not confirmed yet, and it may go down: after 9, an explicit 3
    // makes the next search start at 4.
    lastGiven_ = pending_.NewAddress;
    // On the sheet before it goes out: whatever happens next, the command was sent.
    if (pending_.Panel) {
        work_.UpdatePanel(*pending_.Panel, change);
    } else {
        SheetPanel panel;
        change(panel);
        // The new row's index is kept so that a resend and the later confirmation reach this row
        // instead of adding another.
        pending_.Panel = work_.AddPanel(panel);
    }
    // Without a known source the command is broadcast and reaches the whole bus, hence the
    // question about exactly one panel beforehand. The show command follows it and goes to the new
    // address, so a panel that did not take that address is not the one addressed.
    line_.Send(CmdSetAddress, pending_.NewAddress, pending_.Source.value_or(BroadcastAddress));
    line_.Send(CmdShowAddress, 0, pending_.NewAddress);
}

void AddressAssistant::Answer(bool yes) {
    switch (stage_) {
        case Stage::StopLoadTest:
            if (!yes) {
                pending_ = Pending{};
                SetStage(Stage::Entry);  // nothing was sent
                return;
            }
            line_.StopLoadTest();
            SetStage(Stage::ConfirmOnePanel);
            return;
        case Stage::ConfirmOnePanel:
            if (!yes) {
                // A declined resend keeps pending_ and returns to NotConfirmed, because the
                // earlier command still has no confirmed result. A declined first attempt is
                // simply forgotten.
                if (!pending_.Resend)
                    pending_ = Pending{};
                SetStage(pending_.Resend ? Stage::NotConfirmed : Stage::Entry);
                return;
            }
            // SendPending fills pending_.Panel, which Confirmed and GiveUp dereference unchecked;
            // the stages that lead to them are entered only after this call.
            SendPending();
            SetStage(Stage::PanelShows);
            return;
        case Stage::PanelShows:
            if (yes)
                Confirmed();
            else
                SetStage(Stage::NotConfirmed);
            return;
        case Stage::Entry:
        case Stage::NotConfirmed:
        case Stage::Ended:
            return;
    }
}

void AddressAssistant::AnswerByFixture() {
    if (stage_ != Stage::ConfirmOnePanel)
        return;
    // Must be set before Answer, which sends at once and copies the flag to the row.
    pending_.Fixture = true;
    Answer(true);
}

void AddressAssistant::Confirmed() {
    work_.UpdatePanel(*pending_.Panel, [](SheetPanel& p) { p.Addressed = Addressing::Confirmed; });
    ++assigned_;
    // PanelText reads pending_, so the log line is made before pending_ is cleared.
    emit Log(QStringLiteral("Назначение адресов: %1 получило адрес %2")
                 .arg(PanelText(), AddressListText(pending_.NewAddress)));
    // The copy outlives the clearing of pending_. PanelReaddressed is emitted last, when the
    // assistant is already back at Entry, and only if the old address is known and differs.
    const Pending done = pending_;
    pending_ = Pending{};
    SetStage(Stage::Entry);
    if (done.Source && *done.Source != done.NewAddress)
        emit PanelReaddressed(*done.Source, done.NewAddress);
}

void AddressAssistant::Choose(Help help) {
    if (stage_ != Stage::NotConfirmed)
        return;
    switch (help) {
        case Help::ShowAgain:
            line_.Send(CmdShowAddress, 0, pending_.NewAddress);
            SetStage(Stage::PanelShows);
            return;
        // The broadcast also reaches a panel that kept another address, which the request to the
        // new address alone would miss.
        case Help::ShowAll:
            line_.Send(CmdShowAddress, 0, BroadcastAddress);
            SetStage(Stage::PanelShows);
            return;
        case Help::SendAgain:
            pending_.Resend = true;
            pending_.Fixture = false;  // asked again, answered again
            Advance();
            return;
        case Help::GiveUp:
            emit Log(QStringLiteral("Назначение адресов: адрес %1 не подтверждён (%2)")
                         .arg(AddressListText(pending_.NewAddress), PanelText()));
            // Only rows with a position are skipped; a row that SendPending added is given none.
            if (!work_.Sheet().Panels[*pending_.Panel].Position.isEmpty())
                work_.Skip(*pending_.Panel);
            pending_ = Pending{};
            SetStage(Stage::Entry);
            return;
    }
}

void AddressAssistant::SkipPlanned() {
    if (stage_ != Stage::Entry)
        return;
    if (const auto planned = PlannedPanel())
        work_.Skip(*planned);
    // The stage stays at Entry, but the question and the proposed address depend on the planned
    // panel, so listeners are told to read them again.
    emit Changed();
}

QString AddressAssistant::PanelText() const {
    // A panel outside the plan has no row until its first command goes out, unless its serial
    // number was found on the sheet.
    if (!pending_.Panel)
        return QStringLiteral("табло");
    const SheetPanel& p = work_.Sheet().Panels[*pending_.Panel];
    if (!p.Position.isEmpty())
        return QStringLiteral("табло «%1»").arg(p.Position);
    return p.Serial.isEmpty() ? QStringLiteral("табло")
                              : QStringLiteral("табло (серийный номер %1)").arg(p.Serial);
}

QString AddressAssistant::Question() const {
    const QString shown = QString::number(pending_.NewAddress);
    switch (stage_) {
        case Stage::Entry: {
            if (const auto planned = PlannedPanel()) {
                const SheetPanel& p = work_.Sheet().Panels[*planned];
                return QStringLiteral(
                           "Подключите табло «%1» одно на шину. %2 и нажмите Enter: "
                           "табло получит адрес %3.")
                    .arg(p.Position,
                         p.Serial.isEmpty()
                             ? QStringLiteral("Если у табло есть серийный номер, отсканируйте "
                                              "или введите его")
                             : QStringLiteral("Отсканируйте или введите его серийный номер"))
                    .arg(p.Address);
            }
            if (const auto source = Source()) {
                return QStringLiteral(
                           "Подключите к шине одно новое табло (с адресом %1), "
                           "введите его новый адрес и нажмите Enter.")
                    .arg(*source);
            }
            return QStringLiteral(
                "Подключите к шине одно табло, введите его новый адрес и нажмите Enter.");
        }
        case Stage::StopLoadTest:
            return QStringLiteral("Идёт нагрузочный тест. Остановить его, чтобы назначить адрес?");
        case Stage::ConfirmOnePanel:
            // Uses the source stored by Submit, since that is where the command will go.
            if (const auto source = pending_.Source) {
                return QStringLiteral(
                           "Команду «Новый адрес» получат все табло с адресом %1. К "
                           "шине подключено ровно одно табло с этим адресом?")
                    .arg(*source);
            }
            return QStringLiteral(
                "Команду «Новый адрес» получат все табло на шине. К шине "
                "подключено ровно одно табло?");
        case Stage::PanelShows:
            return QStringLiteral("Табло показывает адрес %1?").arg(shown);
        case Stage::NotConfirmed:
            return QStringLiteral(
                       "Табло не показало адрес %1. Команда отправлена, но приняло ли "
                       "её табло, неизвестно. Что дальше?")
                .arg(shown);
        case Stage::Ended:
            break;
    }
    return QString();
}

QString AddressAssistant::HelpText(Help help) const {
    switch (help) {
        case Help::ShowAgain:
            return QStringLiteral("Вывести адрес %1 ещё раз").arg(pending_.NewAddress);
        case Help::ShowAll:
            return QStringLiteral("Вывести адреса всех табло");
        case Help::SendAgain:
            return QStringLiteral("Отправить новый адрес ещё раз");
        case Help::GiveUp:
            return QStringLiteral("Оставить «не подтверждён»");
    }
    return QString();
}

ExpectedDisplay AddressAssistant::ExpectedPicture() const {
    // How the panel writes its address is its own: the picture is a hint, drawn as a number.
    return {NumberSegments(pending_.NewAddress), LitColour::Any,
            QStringLiteral("показывает адрес %1").arg(pending_.NewAddress), false};
}

void AddressAssistant::Finish() {
    if (stage_ == Stage::Ended)
        return;
    // At ConfirmOnePanel only a resend counts as unanswered; a first attempt has sent nothing yet.
    const bool unanswered = stage_ == Stage::PanelShows || stage_ == Stage::NotConfirmed ||
                            (stage_ == Stage::ConfirmOnePanel && pending_.Resend);
    End(unanswered ? QStringLiteral("завершено до ответа") : QString());
}

void AddressAssistant::LinkLost() {
    if (stage_ == Stage::Ended)
        return;
    const bool unanswered = stage_ == Stage::PanelShows || stage_ == Stage::NotConfirmed ||
                            (stage_ == Stage::ConfirmOnePanel && pending_.Resend);
    // work_ is told before End, which reads LastSave for the closing message. A link lost at Entry
    // ends the dialogue without this call.
    if (unanswered)
        work_.Interrupted(QStringLiteral("потеряна связь"));
    End(QStringLiteral("потеряна связь"));
}

void AddressAssistant::Interrupt(const QString& reason) {
    if (stage_ == Stage::Ended)
        return;
    work_.Interrupted(reason);
    End(reason);
}

// Builds the closing message from the counters and the last save: 3 confirmed of 4 handled gives
// "назначено 3 из 4 табло", followed by the sheet's path or the save error. An empty interruption
// leaves out the word for a break.
void AddressAssistant::End(const QString& interruption) {
    pending_ = Pending{};
    // outcome_ stays empty, as Begin left it, and nothing is logged.
    if (handled_ == 0) {
        SetStage(Stage::Ended);
        return;  // nothing was sent: nothing to tell
    }
    const SavedReport& saved = work_.LastSave();
    QString head = QStringLiteral("Назначение адресов");
    if (!interruption.isEmpty())
        head += QStringLiteral(" прервано (%1)").arg(interruption);
    const QString file = saved.Saved ? QStringLiteral("лист шины: ") + saved.HtmlPath
                                     : QStringLiteral("лист шины не сохранён: ") + saved.Error;
    outcome_ =
        head + QStringLiteral(": назначено %1 из %2 табло, ").arg(assigned_).arg(handled_) + file;
    emit Log(outcome_);
    // Comes after outcome_ is set, so a listener that reacts to Ended finds the message ready.
    SetStage(Stage::Ended);
}

}  // namespace dln7w
