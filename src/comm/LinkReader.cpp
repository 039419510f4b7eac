#include <algorithm>

#include "comm/LinkWorkers.h"

namespace dln7w {

void LinkReader::Run() {
    const ModemLines initial = port_.ModemStatus();
    if (!initial.Empty())
        Post(LineStatus{ModemLineEvents(initial), initial, {}});
    // Line events exist only where the port has modem lines; a pseudo-terminal never wakes.
    const std::function<void()> watch = [this] { ReportLineEvents(false); };
    const std::function<void()>* idle = port_.HasModemLines() ? &watch : nullptr;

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
            port_.Read(buffer.data(), buffer.size(), timeouts_, close_, got, idle, LineWatchMs);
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
        if (idle != nullptr) {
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
    LineErrors errors;
    const LineEvents events = port_.PollLineEvents(errors, eventCharSeen);
    if (events.Empty())
        return;
    Post(LineStatus{events, port_.ModemStatus(), errors});
}

}  // namespace dln7w
