#include "cli/TerminalKeys.h"

namespace dln7w::cli {

namespace {

// A terminal sends a key's whole sequence at once; a person is far slower than this.
constexpr int EscapeWaitMs = 50;

}  // namespace

TerminalKeys::TerminalKeys(QObject* parent) : QObject(parent) {
    escape_.setSingleShot(true);
    escape_.setInterval(EscapeWaitMs);
    connect(&escape_, &QTimer::timeout, this, [this] { Deliver(decoder_.Timeout()); });
    if (!input_.Active())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(input_.Descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminalKeys::ReadKeys);
}

void TerminalKeys::ReadKeys() {
    bool ended = false;
    const std::string bytes = input_.Read(ended);
    // A terminal that went away hangs up the program too; its keys are over.
    if (ended)
        notifier_->setEnabled(false);
    escape_.stop();
    Deliver(decoder_.Feed(bytes));
    if (decoder_.Waiting())
        escape_.start();
}

void TerminalKeys::Deliver(const std::vector<Key>& keys) {
    for (const Key& key : keys) emit KeyPressed(key);
}

}  // namespace dln7w::cli
