#include "journal/JournalNames.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "journal/Journal.h"

namespace dln7w {

namespace {

// Looks at the first `count` characters only; a text shorter than that fails instead of being read
// past its end.
bool Digits(std::string_view text, std::size_t count) {
    return text.size() >= count &&
           std::all_of(text.begin(), text.begin() + static_cast<long>(count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string JournalStartTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d_%H-%M-%S", &local);
    return text.data();
}

std::string JournalFileName(const std::string& start, int attempt) {
    std::string name = start + "_" + std::to_string(getpid());
    // Attempt 1 gets no suffix, 2 gives "_02" and 12 gives "_12".
    if (attempt > 1)
        name += (attempt < 10 ? "_0" : "_") + std::to_string(attempt);
    return name + ".log";
}

bool IsJournalFileName(std::string_view name) {
    // DDDD-DD-DD_DD-DD-DD_ then the process number, an optional _NN, and ".log".
    constexpr std::string_view Shape = "0000-00-00_00-00-00_";
    // The 4 is the length of ".log". A name of exactly 24 characters would have no process number,
    // so at least 25 are needed, which also keeps the substr calls below in range.
    if (name.size() <= Shape.size() + 4 || name.substr(name.size() - 4) != ".log")
        return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        if (Shape[i] == '0' ? !Digits(name.substr(i), 1) : name[i] != Shape[i])
            return false;
    }
    std::string_view rest = name.substr(Shape.size(), name.size() - Shape.size() - 4);
    const std::size_t sep = rest.find('_');
    auto allDigits = [](std::string_view part) {
        return !part.empty() && Digits(part, part.size());
    };
    if (sep == std::string_view::npos)
        return allDigits(rest);
    // The size includes the '_', so 3 means two digits: in "4711_02" sep is 4 and 7 - 4 is 3.
    return allDigits(rest.substr(0, sep)) && rest.size() - sep == 3 &&
           allDigits(rest.substr(sep + 1));
}

}  // namespace dln7w
