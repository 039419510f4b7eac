// The log view's memory over a long run, at a faster pace than the soak: lines shaped as a load
// test's are appended in batches as the log hands them over (some 17 lines every 50 ms at the
// load test's defaults), but without waiting between batches, so a half hour of load test
// passes in a minute or two. Prints the resident memory and the heap's figures every
// SAMPLE lines; the view's steps (or their absence) show without a 2-hour soak. Never fails.
//
//   bench_soak_view [--untuned] [LINES, default 1200000] [BOUND, default 100000]
//                   [PER_BATCH, default 17] [SAMPLE, default 50000]
//
// The heap is set up as the console's main does it; --untuned leaves the system's defaults,
// to compare.
//
// Lines (key=value): SAMPLE lines=N rss_kib=N heap_kib=N free_kib=N mapped_kib=N view_lines=N

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <QApplication>
#include <QTextBlock>

#include "console/LogView.h"
#include "platform/Desktop.h"
#include "session/LogLine.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A random frame of the load test, different each time as on the wire.
QString FrameLine(long n) {
    const auto byte = [](long v) {
        return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    };
    return dln7w::LogLineNow(
        QStringLiteral("Отправлена команда: %1 %2 %3 %4 %5")
            .arg(byte(n * 7), byte(n), byte(n * 13), byte(n >> 8), byte(n * 31)));
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool untuned = argc > 1 && std::strcmp(argv[1], "--untuned") == 0;
    if (!untuned)
        dln7w::KeepLargeBlocksOutOfTheHeap();
    const int first = untuned ? 2 : 1;
    const auto arg = [&](int i, long fallback) {
        return argc > first + i ? std::atol(argv[first + i]) : fallback;
    };
    const long total = arg(0, 1'200'000);
    const long bound = arg(1, 100'000);
    const long perBatch = arg(2, 17);
    const long every = arg(3, 50'000);
    if (total <= 0 || bound <= 0 || perBatch <= 0 || every <= 0) {
        std::fprintf(stderr,
                     "usage: bench_soak_view [--untuned] [LINES] [BOUND] [PER_BATCH] [SAMPLE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dln7w::LogView view(static_cast<std::size_t>(bound));
    view.resize(479, 68);  // the window's log
    view.show();

    const auto sample = [&](long lines) {
        const struct mallinfo2 heap = mallinfo2();
        std::printf(
            "SAMPLE lines=%ld rss_kib=%ld heap_kib=%zu free_kib=%zu mapped_kib=%zu "
            "view_lines=%d\n",
            lines, ResidentKiB(), heap.arena / 1024, heap.fordblks / 1024, heap.hblkhd / 1024,
            view.document()->blockCount());
        std::fflush(stdout);
    };
    sample(0);
    long added = 0;
    long nextSample = every;
    while (added < total) {
        QString batch;
        const long n = std::min(perBatch, total - added);
        for (long i = 0; i < n; ++i, ++added) {
            if (i > 0)
                batch += QLatin1Char('\n');
            batch += FrameLine(added);
        }
        view.AppendLines(batch);
        QCoreApplication::processEvents();  // lays out and paints as the window does
        if (added >= nextSample) {
            sample(added);
            nextSample += every;
        }
    }
    return 0;
}
