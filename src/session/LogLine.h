#pragma once
// The log line: "dd.mm.yyyy hh:nn:ss: message" in local time.

#include <ctime>
#include <string>

#include <QString>
#include <QStringView>

namespace dln7w {

// The line for `message` stamped with the broken-down local time `local`.
QString FormatLogLine(const std::tm& local, QStringView message);

// The line for `message` stamped with the local time of `second`. Any thread.
QString LogLineAt(std::time_t second, QStringView message);

// The line for `message` stamped with the current local time. Any thread.
QString LogLineNow(QStringView message);

// The stamp "dd.mm.yyyy hh:nn:ss: " of a second, as text and as its (ASCII) bytes.
struct LogStamp {
    QString Text;
    std::string Bytes;
};
// The stamp of `second` in local time, made once per second and thread: a load test logs
// hundreds of lines a second. Valid on the calling thread until its next call.
const LogStamp& LogStampAt(std::time_t second);

}  // namespace dln7w
