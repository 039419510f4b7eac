/*
 * Turns the words of the command line into a PanelOptions and composes the help text. The parser
 * walks the arguments once, splits each into a name and an optional value, checks that the two fit
 * together, and then acts on the name. Addresses gather in a local list that replaces the default
 * only after the whole line has parsed, while the other options go straight into the caller's
 * struct. The first error ends the walk, so after a false return that struct may hold the options
 * read before it.
 */
#include "panel/PanelOptions.h"

#include <optional>

#include "common/ComName.h"

namespace dln7w::panel {

namespace {

// The cast to a byte comes after the range check, so a number such as 300 is refused instead of
// wrapping round to 44.
std::optional<uint8_t> ParseAddress(const std::string& text) {
    const std::optional<int32_t> value = ParseDecimalDigits(text, 3, true);
    // 255 is the broadcast address, which every panel hears; no panel owns it.
    if (!value || *value > 254)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

// Appends the items in the order given and keeps duplicates: "3,3" adds two entries. Items ahead
// of a bad one stay in `out`, which does no harm because the caller drops its list on failure.
bool AddAddresses(const std::string& list, std::vector<uint8_t>& out, std::string& error) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For the last item comma is npos, and npos - start is still far more than the text left,
        // so substr stops at the end. In "1,20" the first pass takes one character from 0, the
        // second everything from 2.
        const std::string item = list.substr(start, comma - start);
        const auto address = ParseAddress(item);
        if (!address) {
            error = "bad address '" + item + "' (expected 0..254)";
            return false;
        }
        out.push_back(*address);
        if (comma == std::string::npos)
            return true;
        // After a trailing comma start equals the list's size. substr allows that and yields an
        // empty item, which goes through ParseAddress like the others.
        start = comma + 1;
    }
}

}  // namespace

// Repeated --address options add up, while a later --lang or --device overrides an earlier one.
// --help only sets its flag, so a bad argument after it still fails the parse.
bool ParsePanelOptions(const std::vector<std::string>& args, PanelOptions& options,
                       std::string& error) {
    std::vector<uint8_t> addresses;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // rfind from position 0 tests the prefix only. The first '=' splits, so a device path may
        // itself contain one, and the value is copied out before resize cuts it off the name.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // The branches below dereference value for exactly these names. A new option that takes a
        // value must be listed here as well, or it would get there with an empty optional.
        const bool takesValue = name == "--address" || name == "--lang" || name == "--device";
        // "--lang=" counts as having a value, an empty one, so it does not swallow the next
        // argument.
        if (takesValue && !value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like: "--lang --echo" reads "--echo" as
            // the language and then fails the check below.
            value = args[++i];
        } else if (!takesValue && value) {
            // This test runs before the name is looked up, so an unknown "--foo=1" is reported
            // here too.
            error = name + " takes no value";
            return false;
        }
        if (name == "--address") {
            if (!AddAddresses(*value, addresses, error))
                return false;
        } else if (name == "--lang") {
            if (*value != "ru" && *value != "en") {
                error = "--lang must be ru or en";
                return false;
            }
            options.Lang = *value == "ru" ? Language::Russian : Language::English;
        } else if (name == "--device") {
            // Where the program was started from must not decide which terminal it takes.
            if (value->empty() || value->front() != '/') {
                error = "--device needs the terminal's full path, such as /dev/ttyUSB1";
                return false;
            }
            options.Device = *value;
        } else if (name == "--echo") {
            options.Echo = true;
        } else if (name == "--quiet") {
            options.Quiet = true;
        } else if (name == "--machine") {
            options.Machine = true;
        } else if (name == "--commands") {
            options.Commands = true;
        } else if (name == "--help" || name == "-h") {
            options.Help = true;
        } else {
            // Only names that take a value move i forward, so args[i] is still the offending word.
            error = "unknown argument '" + args[i] + "'";
            return false;
        }
    }
    // With no --address the caller's list is left alone. With "--address 5" it becomes {5}, not
    // {0, 5}.
    if (!addresses.empty())
        options.Addresses = std::move(addresses);
    return true;
}

std::string PanelUsage(Language lang, const std::string& folder) {
    if (lang == Language::English) {
        return "Usage: dln7w-panel [--address N[,N...]]... [--device PATH] [--echo] [--quiet]\n"
               "                   [--machine] [--commands] [--lang ru|en] [--help]\n"
               "A virtual bus of ДЛН-7W panels on a pseudo-terminal, registered as the first\n"
               "free ttyV0..ttyV15 (COM241..COM256) in the virtual-port folder.\n"
               "  --address N   a simulated panel at bus address N (0..254); repeat the option\n"
               "                or give a comma list for several panels (default: one at 0)\n"
               "  --device PATH serve the bus on an existing terminal instead, such as a second\n"
               "                USB-serial adapter wired null-modem to the console's: held\n"
               "                exclusively at 19200 8N1 and restored at exit\n"
               "  --echo        send every valid frame back to the port\n"
               "  --quiet       no line per frame and no drawing: statistics only\n"
               "  --machine     key=value lines for scripts (FRAME, SKIP, OPEN, CLOSE, STATS)\n"
               "  --commands    change the bus while it runs, one command a line on standard\n"
               "                input: add N (a factory-fresh panel at address N joins),\n"
               "                remove N (the panels at N leave), remove #I (panel I leaves)\n"
               "  --lang ru|en  language of the texts (default ru)\n"
               "  --help        this text\n"
               "Virtual-port folder: " +
               folder +
               "\n"
               "  ($XDG_RUNTIME_DIR/dln7w when that variable is an absolute path, else\n"
               "  /tmp/dln7w-<uid>). A running panel holds ttyVn.lock there beside its link.\n";
    }
    // Reached for any language other than English. The two texts are separate literals, so a
    // changed option has to be edited in both.
    return "Использование: dln7w-panel [--address N[,N...]]... [--device ПУТЬ] [--echo]\n"
           "                           [--quiet] [--machine] [--commands] [--lang ru|en]\n"
           "                           [--help]\n"
           "Виртуальная шина табло ДЛН-7W на псевдотерминале; регистрируется как первый\n"
           "свободный ttyV0..ttyV15 (COM241..COM256) в папке виртуальных портов.\n"
           "  --address N   табло с адресом N (0..254); повторите ключ или дайте список\n"
           "                через запятую для нескольких табло (по умолчанию одно, адрес 0)\n"
           "  --device ПУТЬ обслуживать шину на имеющемся терминале, например на втором\n"
           "                USB-адаптере, соединённом нуль-модемом с адаптером консоли:\n"
           "                занимает его монопольно, 19200 8N1, и восстанавливает при выходе\n"
           "  --echo        отправлять каждый верный кадр обратно в порт\n"
           "  --quiet       без строки на кадр и без рисунка: только статистика\n"
           "  --machine     строки key=value для сценариев (FRAME, SKIP, OPEN, CLOSE, STATS)\n"
           "  --commands    менять шину на ходу, по команде в строке на стандартном вводе:\n"
           "                add N (подключить новое табло с адресом N), remove N (снять\n"
           "                табло с адресом N), remove #I (снять табло №I)\n"
           "  --lang ru|en  язык текстов (по умолчанию ru)\n"
           "  --help        эта справка\n"
           "Папка виртуальных портов: " +
           folder +
           "\n"
           "  ($XDG_RUNTIME_DIR/dln7w, если эта переменная задана абсолютным путём, иначе\n"
           "  /tmp/dln7w-<uid>). Работающее табло держит там ttyVn.lock рядом со ссылкой.\n";
}

}  // namespace dln7w::panel
