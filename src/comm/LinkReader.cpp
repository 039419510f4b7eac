#include <algorithm>

#include "comm/LinkWorkers.h"

namespace dln7w {

void LinkReader::Run() {
    const ModemLines initial = port_.ModemStatus();
    if (!initial.Empty())
        Post(LineStatus{ModemLineEvents(initial), initial, {}});
    // Line events exist only where the port has modem lines; a pseudo-terminal never wakes.
    // A port whose driver waits for its lines has a watch of its own: reads wait undisturbed.
    const LineWatch watch = port_.Watching();
    const std::function<void()> poll = [this] { ReportLineEvents(false); };
    const std::function<void()>* idle = watch.Kind == LineWatchKind::Poll ? &poll : nullptr;

    std::vector<uint8_t> buffer(BufferSize);
    bool failed = false;
    for (;;) {
        // A close that lands between two reads still ends through the failure exit.
        if (close_.IsSignalled()) {
            failed = true;
            break;
        }
        std::size_t got = 0;
        const IoResult r =
            port_.Read(buffer.data(), buffer.size(), timeouts_, close_, got, idle, watch.PollMs);
        if (r == IoResult::Closed)
            break;
        if (r == IoResult::DeviceLost) {
            failed = true;
            break;
        }
        if (r == IoResult::Failed) {
            PostFailure();  // the read's own notification; the failure exit adds one more
            failed = true;
            break;
        }
        // An empty read only means the line was idle for the whole time-out: listen again.
        if (got == 0)
            continue;
        if (!Deliver(buffer.data(), got)) {
            failed = true;
            break;
        }
        // Line errors come with the bytes they spoilt: the counters are read after each read.
        if (watch.Kind != LineWatchKind::None) {
            const auto evt = static_cast<uint8_t>(eventChar_.load(std::memory_order_relaxed));
            ReportLineEvents(std::find(buffer.begin(), buffer.begin() + static_cast<long>(got),
                                       evt) != buffer.begin() + static_cast<long>(got));
        }
    }
    if (failed)
        PostFailure();
    port_.Purge(PurgeTarget::Input);
}

bool LinkReader::Deliver(const uint8_t* bytes, std::size_t count) {
    if (count == 0)
        return false;
    // The owner thread is behind: these bytes are counted, and reading goes on, so that a
    // lost link is still seen at once.
    if (!budget_->Take(count))
        return true;
    DataReceived data;
    data.Bytes.assign(bytes, bytes + count);
    data.DroppedBefore = budget_->TakeDropped();
    data.Room = std::make_shared<ReceiveRoom>(budget_, count);
    Post(std::move(data));
    return true;
}

void LinkReader::ReportLineEvents(bool eventCharSeen) {
    std::lock_guard lock(lineLock_);
    LineErrors errors;
    const LineEvents events = port_.PollLineEvents(errors, eventCharSeen);
    if (events.Empty())
        return;
    Post(LineStatus{events, port_.ModemStatus(), errors});
}

void LinkLineWatch::Run() {
    for (;;) {
        switch (port_.WaitLineChange(close_)) {
            case LineWait::Changed:
                reader_.ReportLineEvents(false);
                break;
            case LineWait::Unsupported:
                // Modem lines the driver cannot wait for: a slow look, never a busy one.
                while (!close_.Wait(SlowPollMs)) reader_.ReportLineEvents(false);
                return;
            case LineWait::Stopped:
            case LineWait::Failed:
                return;
        }
    }
}

}  // namespace dln7w
