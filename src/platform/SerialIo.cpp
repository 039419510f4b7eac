#include "platform/SerialIo.h"

#include <algorithm>

namespace dln7w {

IoStep IoOperation::Took(std::size_t bytes) {
    // Never more than was asked: a count beyond it cannot belong to this operation.
    const std::size_t moved = std::min(bytes, asked_);
    return {IoAction::Take, moved, asked_ - moved};
}

IoStep IoOperation::Issued(std::size_t asked, IoOutcome outcome, std::size_t bytes) {
    if (inFlight_)
        return {IoAction::ReportFailure};  // one at a time: the one under way must end first
    asked_ = asked;
    // A time-out that ends the call itself leaves no count: it moved nothing as far as is known.
    const bool refused = outcome == IoOutcome::Aborted || outcome == IoOutcome::TimedOut;
    refusals_ = refused ? refusals_ + 1 : 0;
    switch (outcome) {
        case IoOutcome::Completed:
            return Took(bytes);
        case IoOutcome::Pending:
            inFlight_ = true;
            return {IoAction::Wait};
        case IoOutcome::Aborted:
        case IoOutcome::TimedOut:
            // Never started, so nothing was lost; a port that keeps refusing has failed.
            return {refusals_ < MaxRefusalsInARow ? IoAction::Retry : IoAction::ReportFailure};
        case IoOutcome::DeviceLost:
            return {IoAction::ReportLost};
        case IoOutcome::Failed:
            break;
    }
    return {IoAction::ReportFailure};
}

IoStep IoOperation::Ended(IoOutcome outcome, std::size_t bytes) {
    if (!inFlight_)
        return {IoAction::ReportFailure};  // nothing under way: no count of it to take
    if (outcome == IoOutcome::Pending)
        return {IoAction::Wait};
    inFlight_ = false;
    switch (outcome) {
        case IoOutcome::Completed:
        case IoOutcome::Aborted:
        // A driver may end a write at its time-out with an error rather than short: what it
        // moved before that still went out.
        case IoOutcome::TimedOut:
            return Took(bytes);
        case IoOutcome::DeviceLost:
            return {IoAction::ReportLost};
        case IoOutcome::Pending:
        case IoOutcome::Failed:
            break;
    }
    return {IoAction::ReportFailure};
}

IoStep IoOperation::Abandoned() {
    inFlight_ = false;
    return {IoAction::ReportFailure};
}

namespace {

// Whole milliseconds until `end`, rounded up so that a wait never ends before it; 0 once past.
long MsUntil(ReadClock::Clock::time_point end, ReadClock::Clock::time_point now) {
    if (end <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    return static_cast<long>(left.count());
}

long Shorter(long wait, long limit) {
    return wait < 0 ? limit : std::min(wait, limit);
}

}  // namespace

ReadClock::ReadClock(const ReadTimeouts& timeouts, std::size_t size, Clock::time_point now)
    : intervalMs_(timeouts.IntervalMs), burstMs_(timeouts.BurstMs) {
    const uint64_t totalMs = uint64_t{timeouts.PerByteMs} * size + timeouts.ConstantMs;
    hasTotal_ = totalMs != 0;
    totalEnd_ = now + std::chrono::milliseconds(totalMs);
}

void ReadClock::Received(Clock::time_point now) {
    if (received_)
        return;
    received_ = true;
    burstEnd_ = now + std::chrono::milliseconds(burstMs_);
}

long ReadClock::WaitMs(bool watching, int idleMs, Clock::time_point now) const {
    long wait = hasTotal_ ? MsUntil(totalEnd_, now) : -1;
    if (received_ && intervalMs_ != 0)
        wait = Shorter(wait, static_cast<long>(intervalMs_));
    if (received_ && burstMs_ != 0)
        wait = Shorter(wait, MsUntil(burstEnd_, now));
    if (watching)
        wait = Shorter(wait, idleMs);
    return wait;
}

bool ReadClock::TotalDue(Clock::time_point now) const {
    return hasTotal_ && now >= totalEnd_;
}

bool ReadClock::Due(Clock::time_point now) const {
    return TotalDue(now) || (received_ && burstMs_ != 0 && now >= burstEnd_);
}

}  // namespace dln7w
