#pragma once
// CPU time of this process's threads by name (from /proc/self/task), so that a measurement
// can tell the console's own threads from the test peer running beside them.

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace dln7w::bench {

// Seconds of user plus system time, summed over the threads of each name.
inline std::map<std::string, double> ThreadCpuSeconds() {
    std::map<std::string, double> seconds;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return seconds;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(base + "/comm"), name);
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        // Fields after the ")" that closes the name: state is field 3, utime 14, stime 15.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stoul(field);
            if (i == 15)
                stime = std::stoul(field);
        }
        seconds[name] += static_cast<double>(utime + stime) / tick;
    }
    closedir(dir);
    return seconds;
}

}  // namespace dln7w::bench
