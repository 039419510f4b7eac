// The console's side of a soak run (scripts/soak.sh): opens the main window offscreen,
// connects to the virtual panel's port, switches the load test on at its defaults as the
// dialog's OK does, and keeps it running. Every sample period it prints its own resident
// memory, descriptors, threads and log lines; at the end the frames the console sent.
//
//   bench_soak MINUTES [SAMPLE_SECONDS, default 60] [COM, default 241]
//
// Lines (key=value, for the script):
//   SAMPLE t=SECONDS rss_kib=N fds=N threads=N log_lines=N frames_sent=N
//   RESULT seconds=S frames_sent=N send_failures=N link_lost=N log_lines=N
//
// The port roots point at an empty temporary tree, so the scan never probes the machine's
// own serial ports; only the virtual-port folder ($XDG_RUNTIME_DIR/dln7w) is looked at.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include "comm/Comm32.h"
#include "console/ConsoleState.h"
#include "console/LogView.h"
#include "console/TfmMain.h"
#include "platform/PortNames.h"
#include "support/Pty.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the log's lines by kind as they are appended; the log only grows during the run.
class LogCounter {
  public:
    explicit LogCounter(const QPlainTextEdit& log) : log_(log) {}

    void Update() {
        QTextBlock block = last_.isValid() ? last_.next() : log_.document()->begin();
        for (; block.isValid(); block = block.next()) {
            const QString text = block.text();
            if (text.contains(Sent))
                ++framesSent;
            else if (text.contains(Failed))
                ++sendFailures;
            else if (text.contains(Lost))
                ++linkLost;
            last_ = block;
        }
    }

    long framesSent = 0;
    long sendFailures = 0;
    long linkLost = 0;

  private:
    static inline const QString Sent = QStringLiteral(": Отправлена команда: ");
    static inline const QString Failed = QStringLiteral(": Не удалось отправить команду: ");
    static inline const QString Lost = QStringLiteral(": Потеряна связь с COM");
    const QPlainTextEdit& log_;
    QTextBlock last_;
};

}  // namespace

int main(int argc, char* argv[]) {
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
    dln7w::SetPortRoots({root.Path() + "/dev", root.Path() + "/sys", root.Path() + "/consoles"});

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dln7w::TfmMain window;
    window.show();
    dln7w::PortNumber = com;  // after the show event's scan
    window.btnConnectClick();
    if (!window.Comm->Connected()) {
        std::fprintf(stderr, "bench_soak: cannot connect to COM%d: %s\n", com,
                     qPrintable(window.mLog->toPlainText()));
        return 1;
    }
    window.LoadTest->Settings.Enabled = true;
    window.LoadTest->ApplyLoadTest();

    LogCounter counter(*window.mLog);
    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        counter.Update();
        std::printf("SAMPLE t=%.0f rss_kib=%ld fds=%d threads=%d log_lines=%d frames_sent=%ld\n",
                    static_cast<double>(clock.elapsed()) / 1000.0, ResidentKiB(),
                    dln7w::test::OpenFdCount(), dln7w::test::ThreadCount(),
                    window.mLog->document()->blockCount(), counter.framesSent);
        std::fflush(stdout);
    };
    sample();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(sampleSeconds * 1000);

    QTimer::singleShot(static_cast<int>(minutes * 60'000), [&] {
        sampler.stop();
        // Stop the traffic and let the writer empty its queue before the port closes: a
        // disconnect purges what is still queued.
        window.LoadTest->Stop();
        QTimer::singleShot(1000, [&] {
            sample();
            counter.Update();
            std::printf(
                "RESULT seconds=%.1f frames_sent=%ld send_failures=%ld link_lost=%ld "
                "log_lines=%d\n",
                static_cast<double>(clock.elapsed()) / 1000.0, counter.framesSent,
                counter.sendFailures, counter.linkLost, window.mLog->document()->blockCount());
            std::fflush(stdout);
            window.close();
            QCoreApplication::quit();
        });
    });
    return QApplication::exec();
}
