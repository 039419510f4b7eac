#include "session/LogLine.h"

#include <array>
#include <cstdio>

namespace dln7w {
namespace {

// "dd.mm.yyyy hh:nn:ss: " — every field but the year zero-padded to two digits.
QString Stamp(const std::tm& local) {
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%02d.%02d.%04d %02d:%02d:%02d: ", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return QString::fromLatin1(text.data());
}

}  // namespace

QString FormatLogLine(const std::tm& local, QStringView message) {
    QString line = Stamp(local);
    line.append(message);
    return line;
}

QString LogLineAt(std::time_t second, QStringView message) {
    // A load test logs hundreds of lines a second: the stamp is made once per second and thread.
    thread_local std::time_t cachedSecond = -1;
    thread_local QString cachedStamp;
    if (second != cachedSecond) {
        std::tm local{};
        localtime_r(&second, &local);
        cachedStamp = Stamp(local);
        cachedSecond = second;
    }
    QString line;
    line.reserve(cachedStamp.size() + message.size());
    line.append(cachedStamp);
    line.append(message);
    return line;
}

QString LogLineNow(QStringView message) {
    return LogLineAt(std::time(nullptr), message);
}

}  // namespace dln7w
