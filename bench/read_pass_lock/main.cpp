// Ticks a read pass every 500 ms, as the main loop does, over results that tm-basesim serves on a
// pseudo-terminal, while another process holds the session's write lock for 60 s (as the scoring
// program may) and then lets go. A 5 ms timer measures how late the event loop comes back to it:
// the longest pause of the window while the lock is held (each pass meets the lock and gives up
// at once) and after it lifted, while the records waiting at the base station are stored. The
// run ends once every record is stored, and fails when a pause reached 100 ms.
//
//   bench_read_pass_lock [--hold-seconds=N]    (60 by default; fewer for a short run)

#include "BenchRun.h"
#include "PassOnStation.h"
#include "ResultRecords.h"
#include "common/Texts.h"
#include "fixtures/SessionBuilder.h"
#include "platform/db/Database.h"
#include "session/intake/ReadPass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace tally;

namespace {

constexpr int kRecords = 300;
constexpr int kTables = 13;
constexpr int kBoardsPerRound = 2;
constexpr int kHoldSeconds = 60;
constexpr int kTickMs = 500;
constexpr int kProbeMs = 5;
constexpr qint64 kTargetMs = 100;

struct Measured {
    qint64 longestPauseWhileHeldMs = 0;
    qint64 longestPauseAfterMs = 0;
    // When each came, in milliseconds since the lock was taken, and how much of it the window's
    // thread spent waiting for a CPU.
    qint64 whileHeldAtMs = 0;
    qint64 afterAtMs = 0;
    bench::ThreadTimes whileHeldSpent;
    bench::ThreadTimes afterSpent;
    int passesWhileHeld = 0;
    int stored = 0;
    bool held = false;
};

Measured run(const QString& sessionFile, const QString& device, const QString& self,
             int holdSeconds) {
    const bench::PassOnStation opened(sessionFile, device);
    Measured measured;
    QProcess holder;
    measured.held = bench::StartLockHolder(holder, self, sessionFile, holdSeconds);
    if (!measured.held)
        return measured;

    const auto count = [&opened] {
        return opened.count(QStringLiteral(R"(SELECT COUNT(*) FROM "ReceivedData")"));
    };
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // As the main loop's tick: none runs inside the pass's own events.
        tick.stop();
        const bool locked = holder.state() != QProcess::NotRunning;
        bool finished = false;
        // A pass at a time until the queue is read.
        while (ReadServerData(finished)) {
        }
        tick.start();
        if (locked)
            ++measured.passesWhileHeld;
        measured.stored = count();
        if (measured.stored >= kRecords)
            loop.quit();
    });
    QElapsedTimer sinceProbe;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer probe;
    probe.setInterval(kProbeMs);
    bench::ThreadTimes atProbe = bench::ThreadTimes::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 pause = sinceProbe.restart() - kProbeMs;
        const bench::ThreadTimes times = bench::ThreadTimes::now();
        const bool held = holder.state() != QProcess::NotRunning;
        qint64& longest = held ? measured.longestPauseWhileHeldMs : measured.longestPauseAfterMs;
        if (pause > longest) {
            longest = pause;
            (held ? measured.whileHeldAtMs : measured.afterAtMs) = sinceStart.elapsed();
            (held ? measured.whileHeldSpent : measured.afterSpent) = times - atProbe;
        }
        atProbe = times;
    });
    sinceProbe.start();
    probe.start();
    tick.start();
    loop.exec();
    holder.waitForFinished(60000);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    const bench::LockBenchStart start = bench::StartLockBench(argc, argv, kHoldSeconds);
    if (start.exitStatus)
        return *start.exitStatus;
    const int seconds = start.holdSeconds;
    const bench::BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The program reads its text table once, at its start, not in the first pass that shows a
    // text.
    GetText(1);

    bool met = false;
    benchmark::RegisterBenchmark(
        "ReadPassUnderALock/300 records",
        [&home, seconds, &met](benchmark::State& state) {
            for (auto _ : state) {
                const QString sessionFile = home.filePath(QStringLiteral("session.tsd"));
                QFile::remove(sessionFile);
                tmtest::SessionBuilder().mitchell(kTables, kBoardsPerRound).build(sessionFile);
                const QString records =
                    home.writeFile(QStringLiteral("records.txt"),
                                   bench::ResultRecordsFile(kRecords, kTables, kBoardsPerRound));
                const bench::StationProcess station({QStringLiteral("--records"), records});
                if (records.isEmpty() || station.device().isEmpty()) {
                    state.SkipWithError("cannot start tm-basesim with the records");
                    return;
                }
                const Measured measured = run(sessionFile, station.device(),
                                              QCoreApplication::applicationFilePath(), seconds);
                if (!measured.held || measured.stored != kRecords) {
                    state.SkipWithError("the lock was not held, or not every record was stored");
                    return;
                }
                const qint64 longest =
                    std::max(measured.longestPauseWhileHeldMs, measured.longestPauseAfterMs);
                met = longest < kTargetMs;
                state.counters["longest_pause_ms"] = double(longest);
                state.counters["longest_pause_locked_ms"] =
                    double(measured.longestPauseWhileHeldMs);
                std::printf("lock held by another process:   %d s\n", seconds);
                std::printf("passes while it was held:       %d (a tick every %d ms)\n",
                            measured.passesWhileHeld, kTickMs);
                std::printf("longest pause while held:       %lld ms (at %.1f s; %s)\n",
                            static_cast<long long>(measured.longestPauseWhileHeldMs),
                            double(measured.whileHeldAtMs) / 1000,
                            qPrintable(measured.whileHeldSpent.text()));
                std::printf("longest pause after, %d stored: %lld ms (at %.1f s; %s)\n", kRecords,
                            static_cast<long long>(measured.longestPauseAfterMs),
                            double(measured.afterAtMs) / 1000,
                            qPrintable(measured.afterSpent.text()));
                std::printf("longest pause of the run:       %lld ms (target under %lld: %s)\n",
                            static_cast<long long>(longest), static_cast<long long>(kTargetMs),
                            met ? "met" : "NOT met");
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return met ? 0 : 1;
}
