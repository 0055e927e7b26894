// Ticks a read pass every 500 ms, as the main loop does, over results that tm-basesim serves on a
// pseudo-terminal, while another process holds the session's write lock for several seconds and
// then lets go. A 5 ms timer measures how late the event loop comes back to it: the longest pause
// of the window while the lock is held, target under 100 ms (each pass meets the lock and gives
// up within its short wait), and over the whole run, the storing of the records after the lock
// included. The run ends once every record is stored.

#include "BenchRun.h"
#include "PassOnStation.h"
#include "ResultRecords.h"
#include "fixtures/SessionBuilder.h"
#include "platform/db/Database.h"
#include "session/intake/ReadPass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace tally;

namespace {

constexpr int kRecords = 300;
constexpr int kTables = 13;
constexpr int kBoardsPerRound = 2;
constexpr int kHoldSeconds = 5;
constexpr int kTickMs = 500;
constexpr int kProbeMs = 5;
constexpr qint64 kTargetMs = 100;
const char* const kHoldArgument = "--hold-write-lock";

// The other program: holds the session's write lock for the seconds given, says "held" once it
// has it, and ends.
int holdWriteLock(const char* file) {
    db::Database database = db::Database::open(QString::fromLocal8Bit(file));
    {
        db::Transaction writing(database);
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(kHoldSeconds));
        writing.commit();
    }
    return 0;
}

struct Measured {
    qint64 longestPauseWhileHeldMs = 0;
    qint64 longestPauseMs = 0;
    int passesWhileHeld = 0;
    int stored = 0;
    bool held = false;
};

Measured run(const QString& sessionFile, const QString& device, const QString& self) {
    const bench::PassOnStation opened(sessionFile, device);
    Measured measured;
    QProcess holder;
    holder.start(self, {QString::fromLatin1(kHoldArgument), sessionFile});
    // The holder's own line says it has the lock.
    while (holder.state() != QProcess::NotRunning && !holder.canReadLine())
        holder.waitForReadyRead(60000);
    measured.held = holder.readLine().trimmed() == "held";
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
        ReadServerData(finished);
        tick.start();
        if (locked)
            ++measured.passesWhileHeld;
        measured.stored = count();
        if (measured.stored >= kRecords)
            loop.quit();
    });
    QElapsedTimer sinceProbe;
    QTimer probe;
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 pause = sinceProbe.restart() - kProbeMs;
        measured.longestPauseMs = std::max(measured.longestPauseMs, pause);
        if (holder.state() != QProcess::NotRunning)
            measured.longestPauseWhileHeldMs = std::max(measured.longestPauseWhileHeldMs, pause);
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
    if (argc == 3 && std::strcmp(argv[1], kHoldArgument) == 0)
        return holdWriteLock(argv[2]);
    const bench::BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark(
        "ReadPassUnderALock/300 records",
        [&home](benchmark::State& state) {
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
                const Measured measured =
                    run(sessionFile, station.device(), QCoreApplication::applicationFilePath());
                if (!measured.held || measured.stored != kRecords) {
                    state.SkipWithError("the lock was not held, or not every record was stored");
                    return;
                }
                state.counters["longest_pause_ms"] = double(measured.longestPauseMs);
                state.counters["longest_pause_locked_ms"] =
                    double(measured.longestPauseWhileHeldMs);
                std::printf("lock held by another process:   %d s\n", kHoldSeconds);
                std::printf("passes while it was held:       %d (a tick every %d ms)\n",
                            measured.passesWhileHeld, kTickMs);
                std::printf("longest pause while held:       %lld ms (target under %lld: %s)\n",
                            static_cast<long long>(measured.longestPauseWhileHeldMs),
                            static_cast<long long>(kTargetMs),
                            measured.longestPauseWhileHeldMs < kTargetMs ? "met" : "NOT met");
                std::printf("longest pause, whole run:       %lld ms (the records stored after)\n",
                            static_cast<long long>(measured.longestPauseMs));
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
