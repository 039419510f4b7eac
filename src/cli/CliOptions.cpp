/*
 * Turns the argument list into CliOptions or an error text for the operator; in the parsing steps
 * an empty string means success. ParseCommandLine finds the command word and ParseCommand handles
 * what follows: Tokenize splits it by the command's row in the table, TakeOption stores the
 * values, TakePort and TakeFrames read the positional words, and CheckCombination judges the
 * whole. Parsing stops at the first error, which may leave the options partly filled.
 */
#include "cli/CliOptions.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

#include "platform/PortNames.h"
#include "platform/TimerService.h"
#include "protocol/CommandFrame.h"

namespace dln7w::cli {

namespace {

using std::chrono::milliseconds;

// One below the broadcast address, so --address cannot reach all panels by accident; --broadcast
// does that.
constexpr int LargestPanel = 254;
constexpr uint32_t LargestDisplayValue = 1023;  // the frame's ten value bits
constexpr uint32_t LargestStartValue = 999;     // the dialog's field holds three digits
// The pattern in Seconds lets seven digits through, so 1000000 seconds is well formed and is
// refused by this limit.
constexpr int64_t LongestDurationMs = int64_t{999999} * 1000;
constexpr int64_t LongestAutoStepMs = int64_t{600} * 1000;  // the dialog's longest step

// One row of the table that drives the parsing, with option names written without dashes. A name
// added here also needs a branch in TakeOption or TakeSheetOption; without one it is accepted and
// has no effect.
struct CommandSpec {
    Command Which;
    const char* Name;
    // Options taking a value, and flags, besides --help.
    std::vector<QString> Valued;
    std::vector<QString> Flags;
};

const std::array<CommandSpec, 6>& Commands() {
    // Built on the first call and kept until the program ends, so the pointers FindCommand returns
    // stay valid.
    static const std::array<CommandSpec, 6> specs{{
        {Command::Ports, "ports", {}, {"json"}},
        {Command::Send, "send", {"address", "listen"}, {"broadcast", "json"}},
        {Command::Monitor, "monitor", {"duration"}, {"json"}},
        {Command::LoadTest,
         "loadtest",
         {"address", "interval", "pause", "value", "duration"},
         {"red", "green"}},
        {Command::Check, "check", {"address", "auto", "firmware", "sheet"}, {"new-sheet"}},
        {Command::Assign,
         "assign",
         {"plan", "factory-address", "sheet"},
         {"yes", "allow-reuse", "new-sheet"}},
    }};
    return specs;
}

const CommandSpec* FindCommand(const QString& name) {
    for (const auto& spec : Commands()) {
        if (name == QLatin1String(spec.Name))
            return &spec;
    }
    return nullptr;
}

bool Contains(const std::vector<QString>& names, const QString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Decimal digits only, at most `largest`.
std::optional<uint32_t> Decimal(const QString& text, uint32_t largest) {
    // Ten digits fit easily into 64 bits, so the conversion cannot overflow. Signs and an empty
    // text are refused; 007 is read as 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qulonglong value = text.toULongLong();
    // Compared before narrowing: 4294967296 passes the pattern and would become 0 in 32 bits.
    if (value > largest)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Seconds as "2", "0.5" or "1.250", in milliseconds.
std::optional<milliseconds> Seconds(const QString& text, int64_t longestMs) {
    static const QRegularExpression seconds(QStringLiteral("^([0-9]{1,7})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = seconds.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Padding on the right turns the digits into milliseconds: 0.5 gives 500, and 1.25 gives 1000
    // + 250 = 1250. Without a fraction the padding alone gives 000.
    const QString fraction = m.captured(2).leftJustified(3, QLatin1Char('0'));
    const int64_t ms = m.captured(1).toLongLong() * 1000 + fraction.toLongLong();
    if (ms > longestMs)
        return std::nullopt;
    return milliseconds(ms);
}

QString Quoted(const QString& text) {
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// The options given, by name, in the order given; positional arguments apart.
struct Tokens {
    // Repeated options are all kept and applied in order, so the last one wins: --value 1 --value
    // 2 starts at 2. Flags carry an empty value.
    std::vector<std::pair<QString, QString>> Options;
    QStringList Positional;
};

// Splits the arguments of a command (or of none) by its spec; the global options (help,
// version, port-root) are taken everywhere.
QString Tokenize(const QStringList& arguments, const CommandSpec* spec, Tokens& tokens,
                 CliOptions& options) {
    bool onlyPositional = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone dash counts as positional, and so does everything after a bare double dash.
        if (onlyPositional || !argument.startsWith(QLatin1Char('-')) || argument == u"-") {
            tokens.Positional << argument;
            continue;
        }
        if (argument == u"--") {
            onlyPositional = true;
            continue;
        }
        // Only the exact word matches: --help=x goes on to the lookup below and is refused as
        // unknown.
        if (argument == u"-h" || argument == u"--help") {
            options.Help = true;
            continue;
        }
        if (argument == u"--version") {
            options.Version = true;
            continue;
        }
        // Cut before the double dash is verified; the test below makes up for it. Without that
        // test, -xjson would yield the name json and pass as the flag.
        QString name = argument.mid(2);
        QString value;
        // Split at the first equals sign, so --plan=a=b has the value a=b.
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        // Without a spec, as before the command word, port-root is the only name accepted here.
        const bool valued =
            name == u"port-root" || (spec != nullptr && Contains(spec->Valued, name));
        const bool flag = spec != nullptr && Contains(spec->Flags, name);
        if (!argument.startsWith(QStringLiteral("--")) || (!valued && !flag))
            return QStringLiteral("неизвестный параметр ") + argument;
        if (flag && inlineValue)
            return QStringLiteral("у параметра --%1 не бывает значения").arg(name);
        if (valued && !inlineValue) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("у параметра --%1 нет значения").arg(name);
            // The next argument is taken whatever it looks like: in --address --json the second
            // word becomes the address, which Decimal then refuses.
            value = arguments[++i];
        }
        // Stored at once rather than as a token, so TakeOption has no branch for it.
        if (name == u"port-root")
            options.PortRoot = value;
        else
            tokens.Options.emplace_back(name, value);
    }
    return {};
}

QString TakePort(QStringList& positional, CliOptions& options) {
    if (positional.isEmpty())
        return QStringLiteral("не указан порт (например, COM241)");
    // Removed from the list, so that what remains is the frames of send or a surplus argument.
    const QString text = positional.takeFirst();
    const std::optional<int> number = ComNumberFromPortName(text.toStdString());
    if (!number || *number < 1)
        return QStringLiteral("порт задаётся как COM1…COM256, а не ") + Quoted(text);
    options.Port = *number;
    return {};
}

// The frames of `send`: command words, each with its value where it takes one.
QString TakeFrames(const QStringList& words, CliOptions& options) {
    struct Word {
        const char* Name;
        uint8_t Command;
        uint32_t Largest;  // of the value; 0: the command takes none
    };
    static constexpr std::array<Word, 9> Known{{
        {"off", CmdDisplayOff, 0},
        {"green", CmdDisplayGreen, LargestDisplayValue},
        {"red", CmdDisplayRed, LargestDisplayValue},
        {"new-address", CmdSetAddress, BroadcastAddress},
        {"segment", CmdSegmentBase, SegmentCount - 1},
        {"show-address", CmdShowAddress, 0},
        {"eights", CmdShowEights, 0},
        {"dashes", CmdShowDashes, 0},
        {"firmware", CmdShowFirmware, 0},
    }};
    for (qsizetype i = 0; i < words.size(); ++i) {
        const auto* word = std::find_if(Known.begin(), Known.end(), [&](const Word& w) {
            return words[i] == QLatin1String(w.Name);
        });
        if (word == Known.end())
            return QStringLiteral("неизвестная команда табло ") + Quoted(words[i]);
        // Zero doubles as the mark for no value, so a command whose only valid value is 0 could
        // not be described in this table.
        if (word->Largest == 0) {
            options.Frames.push_back({word->Command, 0});
            continue;
        }
        // Copied because the index moves on to the value before the message is built.
        const QString name = words[i];
        if (i + 1 >= words.size())
            return QStringLiteral("после %1 нужно число от 0 до %2").arg(name).arg(word->Largest);
        // Advancing the index consumes the value, so the loop does not take it for a command. The
        // words green 12 off give two frames: green with 12, then off with 0.
        const std::optional<uint32_t> value = Decimal(words[++i], word->Largest);
        if (!value) {
            return QStringLiteral("после %1 нужно число от 0 до %2, а не %3")
                .arg(name)
                .arg(word->Largest)
                .arg(Quoted(words[i]));
        }
        // A segment is its own command; its frame carries no value.
        if (word->Command == CmdSegmentBase)
            options.Frames.push_back({static_cast<uint8_t>(CmdSegmentBase + *value), 0});
        else
            options.Frames.push_back({word->Command, static_cast<uint16_t>(*value)});
    }
    if (options.Frames.empty())
        return QStringLiteral("не указано, что отправить (например, green 12)");
    return {};
}

QString RangeError(const QString& name, const QString& wanted, const QString& value) {
    return QStringLiteral("--%1: нужно %2, а не %3").arg(name, wanted, Quoted(value));
}

// The options of the work on a bus's sheet (assign, and check's sheet) into `options`.
QString TakeSheetOption(const QString& name, const QString& value, CliOptions& options) {
    if (name == u"factory-address") {
        const auto address = Decimal(value, BroadcastAddress);
        if (!address) {
            return RangeError(name, QStringLiteral("адрес от 0 до 254, или 255 — все табло"),
                              value);
        }
        // 255 is stored as no address; 0 to 254 are stored as they are and fit the narrower type.
        options.FactoryAddress = *address == BroadcastAddress
                                     ? std::nullopt
                                     : std::optional(static_cast<uint8_t>(*address));
    } else if (name == u"plan" || name == u"sheet") {
        // Catches --plan= and an empty argument, which CheckCombination would otherwise report as
        // a plan not given.
        if (value.isEmpty())
            return QStringLiteral("у параметра --%1 пустое значение").arg(name);
        (name == u"plan" ? options.PlanFile : options.Sheet) = value;
    } else if (name == u"yes") {
        options.Yes = true;
    } else if (name == u"allow-reuse") {
        options.AllowReuse = true;
    } else if (name == u"new-sheet") {
        options.NewSheet = true;
    }
    return {};
}

// One option of a command into `options`.
QString TakeOption(const QString& name, const QString& value, CliOptions& options) {
    if (name == u"json") {
        options.Json = true;
    } else if (name == u"broadcast") {
        // Shares the field with --address, so the later of the two would win; CheckCombination
        // refuses the pair.
        options.Address = BroadcastAddress;
    } else if (name == u"address") {
        const auto address = Decimal(value, LargestPanel);
        if (!address)
            return RangeError(name, QStringLiteral("адрес табло от 0 до 254"), value);
        options.Address = static_cast<int>(*address);
    } else if (name == u"red" || name == u"green") {
        options.LoadTest.Color = name == u"red" ? 0 : 1;
    } else if (name == u"interval" || name == u"pause") {
        const auto ms = Decimal(value, TimerService::MaxPeriodMs);
        if (!ms) {
            return RangeError(
                name, QStringLiteral("число миллисекунд от 0 до %1").arg(TimerService::MaxPeriodMs),
                value);
        }
        (name == u"interval" ? options.LoadTest.IntervalMs : options.LoadTest.PauseMs) =
            static_cast<int32_t>(*ms);
    } else if (name == u"value") {
        const auto start = Decimal(value, LargestStartValue);
        if (!start)
            return RangeError(name, QStringLiteral("число от 0 до 999"), value);
        options.LoadTest.StartValue = static_cast<uint16_t>(*start);
    } else if (name == u"listen" || name == u"duration") {
        // Zero is accepted for both. Duration is optional and gets a value only when the option is
        // given, so 0 differs from no limit named.
        const auto time = Seconds(value, LongestDurationMs);
        if (!time)
            return RangeError(name, QStringLiteral("число секунд (например, 2 или 0.5)"), value);
        (name == u"listen" ? options.Listen : options.Duration.emplace()) = *time;
    } else if (name == u"auto") {
        const auto step = Seconds(value, LongestAutoStepMs);
        // Zero is refused because CheckPanel reads a zero step as a check that is not automatic.
        if (!step || step->count() == 0)
            return RangeError(name, QStringLiteral("число секунд на шаг, больше 0 и до 600"),
                              value);
        options.AutoStep = *step;
    } else if (name == u"firmware") {
        // Two numbers joined by one dot: 1.0 and 12.345 pass, 1 and 1.0.2 do not. The text is kept
        // as typed.
        static const QRegularExpression version(QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}$"));
        if (!version.match(value).hasMatch())
            return RangeError(name, QStringLiteral("версия вида 1.0"), value);
        options.Firmware = value;
    } else {
        return TakeSheetOption(name, value, options);
    }
    return {};
}

// What the command's options must say together.
QString CheckCombination(const Tokens& tokens, const CliOptions& options) {
    // Looks at the tokens, not at the stored options: after --red --green only the last colour is
    // left there, and the conflict would go unseen.
    const auto given = [&tokens](const char* name) {
        return std::any_of(
            tokens.Options.begin(), tokens.Options.end(),
            [name](const auto& option) { return option.first == QLatin1String(name); });
    };
    if (given("address") && given("broadcast"))
        return QStringLiteral("--address и --broadcast вместе не бывают");
    if (given("red") && given("green"))
        return QStringLiteral("--red и --green вместе не бывают");
    if (given("sheet") && given("new-sheet"))
        return QStringLiteral("--sheet и --new-sheet вместе не бывают");
    if (options.Which == Command::Assign && options.PlanFile.isEmpty())
        return QStringLiteral("не указан план объекта (--plan ФАЙЛ)");
    // A negative address means none was given. Send is not listed because ParseCommand has already
    // given it the broadcast address.
    const bool needsAddress = options.Which == Command::LoadTest || options.Which == Command::Check;
    if (needsAddress && options.Address < 0)
        return QStringLiteral("не указан адрес табло (--address N)");
    return {};
}

QString ParseCommand(const CommandSpec& spec, const QStringList& arguments, CliOptions& options) {
    Tokens tokens;
    if (QString error = Tokenize(arguments, &spec, tokens, options); !error.isEmpty())
        return error;
    // Help and version win over a missing port or a bad value, but not over an unknown option,
    // which Tokenize has already refused.
    if (options.Help || options.Version)
        return {};
    for (const auto& [name, value] : tokens.Options) {
        if (QString error = TakeOption(name, value, options); !error.isEmpty())
            return error;
    }
    if (spec.Which != Command::Ports) {
        if (QString error = TakePort(tokens.Positional, options); !error.isEmpty())
            return error;
    }
    if (spec.Which == Command::Send) {
        // Applied after the options are read, so an address given on the line is kept; without one
        // the frames go to all panels.
        if (options.Address < 0)
            options.Address = BroadcastAddress;
        if (QString error = TakeFrames(tokens.Positional, options); !error.isEmpty())
            return error;
        // TakeFrames reads the words without removing them; left in place, they would be reported
        // as surplus arguments below.
        tokens.Positional.clear();
    }
    if (!tokens.Positional.isEmpty())
        return QStringLiteral("лишний аргумент ") + Quoted(tokens.Positional.first());
    return CheckCombination(tokens, options);
}

}  // namespace

ParsedLine ParseCommandLine(const QStringList& arguments) {
    ParsedLine parsed;
    CliOptions& options = parsed.Options;
    // The command is the first argument that is neither an option nor a global option's value.
    qsizetype at = 0;
    while (at < arguments.size() && arguments[at].startsWith(QLatin1Char('-'))) {
        // A separate port-root value is stepped over so that it is not taken for the command: with
        // --port-root DIR ports the index ends at 2. The form with an equals sign is a single
        // argument.
        at += arguments[at] == u"--port-root" ? 2 : 1;
    }
    // When --port-root comes last, the index ends one past the list. It is clamped here, and
    // Tokenize reports the missing value.
    const QStringList before = arguments.mid(0, std::min(at, arguments.size()));
    Tokens none;
    // With no spec, options of a command are refused when placed before it, as in --json ports.
    parsed.Error = Tokenize(before, nullptr, none, options);
    if (!parsed.Error.isEmpty() || at >= arguments.size()) {
        // Help or version alone is a complete line; anything else needs a command.
        if (parsed.Error.isEmpty() && !options.Help && !options.Version)
            parsed.Error = QStringLiteral("не указана команда");
        return parsed;
    }
    const CommandSpec* spec = FindCommand(arguments[at]);
    if (spec == nullptr) {
        parsed.Error = QStringLiteral("неизвестная команда ") + Quoted(arguments[at]);
        return parsed;
    }
    options.Which = spec->Which;
    parsed.Error = ParseCommand(*spec, arguments.mid(at + 1), options);
    return parsed;
}

QString CommandName(Command command) {
    for (const auto& spec : Commands()) {
        if (spec.Which == command)
            return QString::fromLatin1(spec.Name);
    }
    return {};
}

}  // namespace dln7w::cli
