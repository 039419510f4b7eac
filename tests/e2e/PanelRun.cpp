/*
 * Starts the child, takes its port line, then hands its output to a thread that gathers lines
 * until Stop signals the child and joins that thread.
 */
#include "e2e/PanelRun.h"

#include <csignal>

#include "PanelProcess.h"

namespace dln7w::test {

using namespace std::chrono_literals;

PanelRun::PanelRun(const std::vector<std::string>& args, bool commands) {
    std::vector<std::string> all{"--machine"};
    all.insert(all.end(), args.begin(), args.end());
    process_ =
        std::make_unique<PanelProcess>(all, commands ? ChildInput::Pipe : ChildInput::Inherited);
    // Finishes before the reader thread starts, so the two never compete for the child's output.
    portLine_ = process_->WaitFor("PORT ", 10s);
    reader_ = std::thread([this] { Read(); });
}

PanelRun::~PanelRun() {
    Stop();
}

std::vector<std::string> PanelRun::Lines(const std::string& prefix) const {
    std::lock_guard lock(lock_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

bool PanelRun::Command(const std::string& line) const {
    return process_->WriteInput(line + "\n");
}

int PanelRun::Stop() {
    // After the first join the thread is no longer joinable, so the destructor can call this again
    // harmlessly.
    if (!reader_.joinable())
        return exitCode_;
    process_->Signal(SIGTERM);
    stop_.store(true);
    reader_.join();
    return exitCode_;
}

void PanelRun::Read() {
    while (!stop_.load()) {
        // The 20 ms limit lets the loop notice stop_ even when the child is silent.
        if (auto line = process_->ReadLine(20ms)) {
            std::lock_guard lock(lock_);
            lines_.push_back(std::move(*line));
        }
    }
    std::vector<std::string> rest;
    // Collected without the lock, then appended last to keep output order; Stop reads exitCode_
    // only after the join.
    exitCode_ = process_->Wait(&rest);
    std::lock_guard lock(lock_);
    lines_.insert(lines_.end(), rest.begin(), rest.end());
}

}  // namespace dln7w::test
