// The console's side of a soak run (scripts/soak.sh): opens the console's window offscreen (menu
// bar, main window, the exchange window's rows), connects to the virtual panel's port, switches
// the load test on at its defaults as the dialog's OK does, and keeps it running. Every sample
// period it prints its own resident memory, descriptors, threads and log lines; at the end the
// frames the console sent.
//
//   bench_soak MINUTES [SAMPLE_SECONDS, default 60] [COM, default 241]
//
// Lines (key=value, for the script):
//   SAMPLE t=SECONDS rss_kib=N fds=N threads=N view_lines=N journal_lines=N journal_bytes=N
//          frames_sent=N
//   RESULT seconds=S frames_sent=N send_failures=N link_lost=N journal_lines=N journal_bytes=N
//          view_lines=N journal=PATH
// Frames are counted from the journal, which keeps every line the bounded view shows.
//
// The port roots point at an empty temporary tree, so the scan never probes the machine's
// own serial ports; only the virtual-port folder ($XDG_RUNTIME_DIR/dln7w) is looked at.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include "comm/SerialLink.h"
#include "console/ConsoleWindow.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "journal/Journal.h"
#include "platform/Desktop.h"
#include "platform/PortNames.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the journal's lines by kind as the journal grows; the view is bounded, the journal
// keeps everything.
class JournalCounter {
  public:
    explicit JournalCounter(const dln7w::Journal& journal) : journal_(journal) {}

    void Update() {
        const std::string path = journal_.CurrentFile();
        if (path.empty())
            return;
        if (path != path_) {
            path_ = path;
            offset_ = 0;
        }
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        // Only whole lines: one still being written is read again next time.
        while (std::getline(in, line) && !in.eof()) {
            offset_ += line.size() + 1;
            bytes += static_cast<long>(line.size() + 1);
            ++lines;
            if (line.find(Sent) != std::string::npos)
                ++framesSent;
            else if (line.find(Failed) != std::string::npos)
                ++sendFailures;
            else if (line.find(Lost) != std::string::npos)
                ++linkLost;
        }
    }

    long lines = 0;
    long bytes = 0;
    long framesSent = 0;
    long sendFailures = 0;
    long linkLost = 0;

  private:
    static inline const std::string Sent = ": Отправлена команда: ";
    static inline const std::string Failed = ": Не удалось отправить команду: ";
    static inline const std::string Lost = ": Потеряна связь с COM";
    const dln7w::Journal& journal_;
    std::string path_;
    std::size_t offset_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    dln7w::KeepLargeBlocksOutOfTheHeap();  // as the console's own main does
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soak MINUTES [SAMPLE_SECONDS] [COM]\n");
        return 2;
    }
    const double minutes = std::atof(argv[1]);
    const int sampleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int com = argc > 3 ? std::atoi(argv[3]) : dln7w::FirstVirtualCom;

    const dln7w::test::TempDir root;
    std::filesystem::create_directories(root.Path() + "/dev");
    std::filesystem::create_directories(root.Path() + "/sys/class/tty");
    const dln7w::PortRoots roots = dln7w::PortRootsUnder(root.Path());

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dln7w::ConsoleSession session(roots);
    // The program's whole window: with the menus and the exchange window's rows, kept from the
    // start whether or not the window is ever opened.
    dln7w::ConsoleWindow window(session);
    if (!dln7w::test::ShowStarted(window)) {
        std::fprintf(stderr, "bench_soak: the window did not start\n");
        return 1;
    }
    session.SetPortNumber(com);  // after the start's scan
    session.Connect(dln7w::BroadcastAddress);
    auto* view = window.findChild<dln7w::LogView*>(QStringLiteral("mLog"));
    if (!session.Connected()) {
        session.FlushLog();
        std::fprintf(stderr, "bench_soak: cannot connect to COM%d: %s\n", com,
                     qPrintable(view->toPlainText()));
        return 1;
    }
    dln7w::LoadTestSettings settings = session.CurrentLoadTestSettings();
    settings.Enabled = true;
    session.ApplyLoadTest(settings);

    JournalCounter counter(session.LogJournal());
    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        counter.Update();
        std::printf(
            "SAMPLE t=%.0f rss_kib=%ld fds=%d threads=%d view_lines=%d journal_lines=%ld "
            "journal_bytes=%ld frames_sent=%ld\n",
            static_cast<double>(clock.elapsed()) / 1000.0, ResidentKiB(),
            dln7w::test::OpenFdCount(), dln7w::test::ThreadCount(), view->document()->blockCount(),
            counter.lines, counter.bytes, counter.framesSent);
        std::fflush(stdout);
    };
    sample();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(sampleSeconds * 1000);

    QTimer::singleShot(static_cast<int>(minutes * 60'000), [&] {
        sampler.stop();
        // Stop the traffic and let the writer empty its queue before the port closes.
        session.StopLoadTest();
        QTimer::singleShot(1000, [&] {
            session.LogJournal().WaitWritten(std::chrono::seconds(10));
            sample();
            std::printf(
                "RESULT seconds=%.1f frames_sent=%ld send_failures=%ld link_lost=%ld "
                "journal_lines=%ld journal_bytes=%ld view_lines=%d journal=%s\n",
                static_cast<double>(clock.elapsed()) / 1000.0, counter.framesSent,
                counter.sendFailures, counter.linkLost, counter.lines, counter.bytes,
                view->document()->blockCount(), session.LogJournal().CurrentFile().c_str());
            std::fflush(stdout);
            window.close();
            QCoreApplication::quit();
        });
    });
    return QApplication::exec();
}
