#pragma once
// Keys from the terminal on standard input, as the event loop hears them.

#include <memory>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "cli/KeyInput.h"
#include "cli/Terminal.h"

namespace dln7w::cli {

// Thread safety: the thread that runs the event loop.
class TerminalKeys final : public QObject {
    Q_OBJECT

  public:
    // Raw mode on standard input while the object lives, when it is a terminal.
    explicit TerminalKeys(QObject* parent = nullptr);
    bool Active() const { return input_.Active(); }

  signals:
    void KeyPressed(const dln7w::cli::Key& key);

  private:
    void ReadKeys();
    void Deliver(const std::vector<Key>& keys);

    RawInput input_;
    KeyDecoder decoder_;
    // How long a lone escape waits for the rest of a sequence.
    QTimer escape_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace dln7w::cli
