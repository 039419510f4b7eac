// A program that appends numbered, time-stamped lines to a journal as fast as it can until it
// is killed: the crash test's subject.
//
//   journal_writer FOLDER
// Each line: "<n> <CLOCK_MONOTONIC nanoseconds>". Prints "ready" once the first line is queued.

#include <time.h>

#include <cstdio>
#include <string>
#include <thread>

#include "journal/Journal.h"

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    dln7w::JournalSettings settings;
    settings.Folder = argv[1];
    dln7w::Journal journal(settings, nullptr);
    for (long n = 0;; ++n) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        journal.Append(std::to_string(n) + " " + std::to_string(ns) + "\n");
        if (n == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
