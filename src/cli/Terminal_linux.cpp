#include "cli/Terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace dln7w::cli {

namespace {

int Fd(Stream stream) {
    switch (stream) {
        case Stream::Input:
            return STDIN_FILENO;
        case Stream::Output:
            return STDOUT_FILENO;
        case Stream::Error:
            break;
    }
    return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(Stream stream) {
    return isatty(Fd(stream)) == 1;
}

int TerminalColumns(Stream stream) {
    winsize size{};
    if (ioctl(Fd(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void KeepRunningWhenOutputCloses() {
    signal(SIGPIPE, SIG_IGN);
}

// Read at once at most: a terminal that floods is read again on the next turn.
constexpr std::size_t MaxReadBytes = 4096;

struct RawInput::Impl {
    termios Saved{};
};

RawInput::RawInput() {
    auto impl = std::make_unique<Impl>();
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &impl->Saved) != 0)
        return;
    termios raw = impl->Saved;
    // Bytes as they come; CR and LF kept apart (the decoder takes CR LF as one Enter).
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        return;
    impl_ = std::move(impl);
}

RawInput::~RawInput() {
    if (!impl_)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->Saved);
}

bool RawInput::Active() const {
    return impl_ != nullptr;
}

int RawInput::Descriptor() const {
    return impl_ ? STDIN_FILENO : -1;
}

std::string RawInput::Read(bool& ended) {
    ended = false;
    std::string bytes;
    if (!impl_)
        return bytes;
    // The descriptor is shared with the shell: it stays blocking, and is read only when poll
    // says a read will not wait.
    char chunk[256];
    while (bytes.size() < MaxReadBytes) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended = true;
            break;
        }
    }
    return bytes;
}

}  // namespace dln7w::cli
