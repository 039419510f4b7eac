#include "session/LogLine.h"

#include <array>
#include <cstdio>

namespace dln7w {
namespace {

// "dd.mm.yyyy hh:nn:ss: " — every field but the year zero-padded to two digits.
std::string Stamp(const std::tm& local) {
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%02d.%02d.%04d %02d:%02d:%02d: ", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text.data();
}

}  // namespace

QString FormatLogLine(const std::tm& local, QStringView message) {
    QString line = QString::fromLatin1(Stamp(local));
    line.append(message);
    return line;
}

const LogStamp& LogStampAt(std::time_t second) {
    thread_local std::time_t cachedSecond = -1;
    thread_local LogStamp cached;
    if (second != cachedSecond || cached.Bytes.empty()) {
        std::tm local{};
        localtime_r(&second, &local);
        cached.Bytes = Stamp(local);
        cached.Text = QString::fromLatin1(cached.Bytes);
        cachedSecond = second;
    }
    return cached;
}

QString LogLineAt(std::time_t second, QStringView message) {
    const QString& stamp = LogStampAt(second).Text;
    QString line;
    line.reserve(stamp.size() + message.size());
    line.append(stamp);
    line.append(message);
    return line;
}

QString LogLineNow(QStringView message) {
    return LogLineAt(std::time(nullptr), message);
}

}  // namespace dln7w
