// One read pass over ten deals entered at tables, served by tm-basesim on a pseudo-terminal:
// each is stored, analysed through the program's evaluation library (loaded as the program
// loads it, libdds cold: the first pass of the process) and sent back with its trick table.
// A timer of the window's thread ticks every millisecond; the longest time between two ticks
// is the longest the window could neither paint nor take its timers. Target: under 100 ms.

#include "BenchRun.h"
#include "PassOnStation.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "fixtures/SessionBuilder.h"
#include "handrecords/HandRecordSender.h"
#include "link/WireEncodings.h"
#include "platform/db/Database.h"
#include "platform/SettingsStore.h"
#include "session/intake/ReadPass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <numeric>
#include <random>

using namespace tally;

// libdds keeps its per-thread search tables for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdds.so\n";
}

namespace {

constexpr int kDeals = 10;
constexpr int kGroup = 1;
// The solver runs on the process's one long-lived thread: nothing is made or joined per deal.
constexpr double kTargetMs = 50;

// Deal-entered records of boards 1 to 10 of group 1, each a shuffled deck of a fixed seed.
QByteArray recordsFile() {
    std::mt19937 random(20261216);
    const QString ranks = QStringLiteral("AKQJT98765432");
    QByteArray lines;
    for (int board = 1; board <= kDeals; ++board) {
        std::vector<int> deck(52);
        std::iota(deck.begin(), deck.end(), 0);
        std::shuffle(deck.begin(), deck.end(), random);
        DealHoldings deal;
        // Card c: suit c / 13, rank c % 13 (ace first); the hands hold them in rank order.
        for (int hand = 0; hand < 4; ++hand) {
            std::sort(deck.begin() + hand * 13, deck.begin() + hand * 13 + 13);
            for (int i = hand * 13; i < hand * 13 + 13; ++i)
                deal[size_t(hand)][size_t(deck[size_t(i)] / 13)] += ranks[deck[size_t(i)] % 13];
        }
        QStringList bytes{QString::number(board), QString::number(kGroup)};
        for (const uint8_t byte : EncodeDeal(deal))
            bytes << QString::number(byte);
        lines += bytes.join(u',').toLatin1() + '\n';
    }
    return lines;
}

struct Measured {
    qint64 longestPauseMs = 0;
    qint64 passMs = 0;
    int analysed = 0;
};

Measured readAll(const QString& sessionFile, const QString& device) {
    const bench::PassOnStation opened(sessionFile, device, [](db::Database& session) {
        session.execute(QStringLiteral(R"(UPDATE "Tables" SET "Group"=?)"), {kGroup});
    });

    Measured measured;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        measured.longestPauseMs = std::max(measured.longestPauseMs, now - lastTick);
        lastTick = now;
    });
    heartbeat.start();
    clock.start();
    bool finished = false;
    // A pass at a time until the queue is read.
    while (ReadServerData(finished)) {
    }
    measured.passMs = clock.elapsed();
    measured.longestPauseMs = std::max(measured.longestPauseMs, measured.passMs - lastTick);
    heartbeat.stop();

    measured.analysed = opened.count(QStringLiteral(R"(SELECT COUNT(*) FROM "HandEvaluation")"));
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SettingsStore::save(kSettingsApp, QStringLiteral("Settings"),
                        QStringLiteral("AnalyseNewHandrecord"), QStringLiteral("yes"));
    // The program has loaded its texts and written its log long before a pass: the first text
    // and log line of a process are not the pass's to measure.
    WriteProgramLog(GetText(417));
    InstallHandRecordServices();

    benchmark::RegisterBenchmark(
        "IntakeAnalysis/10 deals",
        [&home](benchmark::State& state) {
            for (auto _ : state) {
                const QString sessionFile = home.filePath(QStringLiteral("session.tsd"));
                QFile::remove(sessionFile);
                tmtest::SessionBuilder().mitchell(5).build(sessionFile);
                const QString records = home.writeFile(QStringLiteral("deals.txt"), recordsFile());
                if (records.isEmpty()) {
                    state.SkipWithError("cannot write the records file");
                    return;
                }
                const bench::StationProcess station({QStringLiteral("--records"), records});
                if (station.device().isEmpty()) {
                    state.SkipWithError("cannot start tm-basesim beside this program");
                    return;
                }
                const Measured measured = readAll(sessionFile, station.device());
                if (measured.analysed != kDeals) {
                    state.SkipWithError("not every deal was analysed");
                    return;
                }
                state.counters["longest_pause_ms"] = double(measured.longestPauseMs);
                state.counters["pass_ms"] = double(measured.passMs);
                std::printf("deals entered and analysed:     %d\n", kDeals);
                std::printf("the pass:                       %lld ms\n",
                            static_cast<long long>(measured.passMs));
                std::printf("longest event-loop pause:       %lld ms (target under %.0f: %s)\n",
                            static_cast<long long>(measured.longestPauseMs), kTargetMs,
                            double(measured.longestPauseMs) < kTargetMs ? "met" : "NOT met");
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
