// Sends a burst of 20 pages (calls and test messages in turn) to a slow pager transmitter served
// on a pseudo-terminal in this process, and prints the longest pause of the event loop until the
// transmitter has answered the last one. When the burst starts the transmitter's line is full
// (it has not taken what was written before); from then on it takes 1 KB every 50 ms. The window
// must never stop answering for long: target a longest pause under 100 ms.

#include "BenchRun.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "link/LinkPorts.h"
#include "pager/DirectorPager.h"
#include "pager/PagerStation.h"
#include "pager/SlowPager.h"
#include "platform/serial/SerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <mutex>

using namespace tally;

namespace {

constexpr int kPages = 20;
constexpr qint64 kTargetMs = 100;
constexpr qsizetype kUntakenBytes = 48 * 1024;
constexpr int kBoundMs = 120000; // a run that takes this long has failed anyway

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);

    sim::PagerStation station;
    sim::SlowPager transmitter(station, {.bytesPerStep = 1024, .stepMs = 50});
    qputenv("TALLYMAKER_EXTRA_PORTS",
            (transmitter.devicePath() + QStringLiteral("=FTDIBUS\\COMPORT&VID_2A3F&PID_0001"))
                .toLocal8Bit());
    DirectorPager pager;
    if (!pager.Init()) {
        std::fprintf(stderr, "the transmitter on %s was not opened\n",
                     qPrintable(transmitter.devicePath()));
        return 2;
    }
    LinkPorts::second().write(QByteArray(kUntakenBytes, '.'));
    // The running program has its texts long before a page goes: their first load is not timed.
    GetText(1699);

    // The event loop's pauses, as a timer that should fire every millisecond sees them.
    bench::LongestPause pauses;
    QElapsedTimer run;
    run.start();
    pauses.start();
    for (int i = 1; i <= kPages; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        if (i % 2 == 0) {
            pager.SendTestMessage(number);
        } else {
            pager.enqueue(number, QStringLiteral("Table %1 calls the director").arg(i));
            pager.startSending();
        }
    }
    transmitter.resume();
    const QDeadlineTimer bound(kBoundMs);
    while (pager.q.DequeueInProgress && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 totalMs = run.elapsed();
    pauses.stop();
    const qint64 longestMs = pauses.ms();

    int framed = 0;
    {
        const std::lock_guard lock(transmitter.stationMutex());
        framed = static_cast<int>(station.frames().size());
    }
    const bool givenUp = QFile::exists(GetLogFileLocation() + QStringLiteral("/ErrLog.log"));
    std::printf("pages:                          %d (calls and test messages in turn)\n", kPages);
    std::printf("framed by the transmitter:      %d%s\n", framed,
                givenUp ? " (the error log has lines)" : "");
    std::printf("whole burst:                    %lld ms\n", static_cast<long long>(totalMs));
    std::printf("longest event-loop pause:       %lld ms (target under %lld ms: %s)\n",
                static_cast<long long>(longestMs), static_cast<long long>(kTargetMs),
                longestMs < kTargetMs ? "met" : "NOT met");
    std::printf("  spent:                        %s\n", qPrintable(pauses.spent().text()));
    return framed == kPages && !givenUp && longestMs < kTargetMs ? 0 : 1;
}
