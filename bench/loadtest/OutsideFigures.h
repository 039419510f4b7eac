#pragma once
// What the outside measurements read of a running program: its CPU and its threads' from
// /proc, and the frames a virtual panel counted, from its machine lines.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace dln7w::bench {

// A field "key=value" of a key=value line; 0 when missing.
double Field(const std::string& line, const std::string& key);

// ---- /proc ---------------------------------------------------------------------------------

struct ThreadSample {
    std::string name;
    double cpu = 0;
    unsigned long long wakeups = 0;
};

struct ProcessSample {
    double cpu = 0;
    std::map<std::string, ThreadSample> threads;  // by thread id
};

ProcessSample SampleProcess(pid_t pid);

// What each thread name spent between two samples: CPU seconds and wake-ups, threads of one
// name summed.
std::map<std::string, ThreadSample> ThreadDeltas(const ProcessSample& before,
                                                 const ProcessSample& after);

// ---- the panel's counts --------------------------------------------------------------------

// The panel's "STATS second" lines summed: its clock, the frames and the bad ones it saw.
struct Traffic {
    double seconds = 0;
    double frames = 0;
    double bad = 0;
};

class PanelCounts {
  public:
    explicit PanelCounts(test::ChildProcess& panel) : panel_(panel) {}

    // Takes in what the panel has printed so far.
    Traffic Now() {
        while (const auto line = panel_.ReadLine(std::chrono::milliseconds(20))) Take(*line);
        return sum_;
    }
    // The whole run's frames, from its last words.
    void TakeLast(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) Take(line);
    }
    double TotalFrames() const { return totalFrames_; }
    double TotalBad() const { return totalBad_; }

  private:
    void Take(const std::string& line) {
        if (line.rfind("STATS second ", 0) == 0) {
            sum_.seconds += Field(line, "seconds");
            sum_.frames += Field(line, "frames");
            sum_.bad += Field(line, "bad");
        } else if (line.rfind("STATS total ", 0) == 0) {
            totalFrames_ = Field(line, "frames");
            totalBad_ = Field(line, "bad");
        }
    }

    test::ChildProcess& panel_;
    Traffic sum_;
    double totalFrames_ = -1;
    double totalBad_ = 0;
};

// What `who` spent beside the panel over `wall` seconds, as a ratio (against `target` when
// there is one, > 0).
void PrintPanelCost(const char* who, double cpu, double panelCpu, double wall, double target);
// The frames the panel received between two of its counts, against the schedule.
void PrintDelivery(const Traffic& before, const Traffic& after, double scheduledPerSecond);

}  // namespace dln7w::bench
