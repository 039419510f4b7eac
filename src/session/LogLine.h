#pragma once
// The log line: "dd.mm.yyyy hh:nn:ss: message" in local time.

#include <ctime>

#include <QString>
#include <QStringView>

namespace dln7w {

// The line for `message` stamped with the broken-down local time `local`.
QString FormatLogLine(const std::tm& local, QStringView message);

// The line for `message` stamped with the local time of `second`. Any thread.
QString LogLineAt(std::time_t second, QStringView message);

// The line for `message` stamped with the current local time. Any thread.
QString LogLineNow(QStringView message);

}  // namespace dln7w
