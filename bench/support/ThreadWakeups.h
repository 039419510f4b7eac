#pragma once
// How often each of this process's threads went to sleep and was woken, or was preempted (the
// context switches /proc/self/task counts), by thread name: threads of one name added up.

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace dln7w::bench {

struct ThreadSwitches {
    unsigned long Voluntary = 0;    // it waited, and was woken
    unsigned long Involuntary = 0;  // it was preempted
    unsigned long Total() const { return Voluntary + Involuntary; }
};

inline std::map<std::string, ThreadSwitches> ThreadContextSwitches() {
    std::map<std::string, ThreadSwitches> byName;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return byName;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        std::string name;
        ThreadSwitches s;
        while (std::getline(status, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "Name:")
                std::getline(words >> std::ws, name);  // a thread's name may hold blanks
            else if (key == "voluntary_ctxt_switches:")
                words >> s.Voluntary;
            else if (key == "nonvoluntary_ctxt_switches:")
                words >> s.Involuntary;
        }
        ThreadSwitches& sum = byName[name];
        sum.Voluntary += s.Voluntary;
        sum.Involuntary += s.Involuntary;
    }
    closedir(dir);
    return byName;
}

}  // namespace dln7w::bench
