// Reads 10,000 queued result records from tm-basesim over a pseudo-terminal in one read pass
// (read, store, acknowledge each) and prints the program's time per record, the time the same
// bytes take on a 9600-baud line (10 bits a byte, both directions, counted as
// bench_link_exchange counts them) and the ratio. The program's own work should never hold back
// a real line: target at most 0.10.

#include "BenchRun.h"
#include "PassOnStation.h"
#include "ResultRecords.h"
#include "fixtures/SessionBuilder.h"
#include "session/intake/ReadPass.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace tally;

namespace {

constexpr int kRecords = 10000;
constexpr int kTables = 13;
constexpr int kBoardsPerRound = 2;
constexpr double kTarget = 0.10;
constexpr int kResultBytes = 12;

// Bytes on the line for one command of n bytes answered with m data bytes: the command
// packet (n + 3) and the data packet (m), each sent and answered byte for byte.
int lineBytes(int commandBytes, int dataBytes) {
    return 2 * (commandBytes + 3 + dataBytes);
}

// The read request answered by a result record, then its acknowledge.
const int kLineBytesPerRecord = lineBytes(1, kResultBytes) + lineBytes(1, 0);

struct Measured {
    double perRecordMicros = 0;
    int stored = 0;
};

// One pass over the station's queue.
Measured readAll(const QString& sessionFile, const QString& device) {
    const bench::PassOnStation opened(sessionFile, device);
    bool finished = false;
    const auto start = std::chrono::steady_clock::now();
    // A pass at a time until the queue is read.
    while (ReadServerData(finished)) {
    }
    const auto end = std::chrono::steady_clock::now();

    Measured measured;
    measured.perRecordMicros =
        std::chrono::duration<double, std::micro>(end - start).count() / kRecords;
    measured.stored = opened.count(QStringLiteral(R"(SELECT COUNT(*) FROM "ReceivedData")"));
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark(
        "ReadPass/10000 records",
        [&home](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                const QString sessionFile =
                    home.filePath(QStringLiteral("session%1.tsd").arg(state.iterations()));
                QFile::remove(sessionFile);
                tmtest::SessionBuilder().mitchell(kTables, kBoardsPerRound).build(sessionFile);
                const QString records =
                    home.writeFile(QStringLiteral("records.txt"),
                                   bench::ResultRecordsFile(kRecords, kTables, kBoardsPerRound));
                if (records.isEmpty()) {
                    state.SkipWithError("cannot write the records file");
                    return;
                }
                Measured measured;
                {
                    const bench::StationProcess station({QStringLiteral("--records"), records});
                    if (station.device().isEmpty()) {
                        state.SkipWithError("cannot start tm-basesim beside this program");
                        return;
                    }
                    state.ResumeTiming();
                    measured = readAll(sessionFile, station.device());
                    state.PauseTiming();
                }
                if (measured.stored != kRecords) {
                    state.SkipWithError("not every record was stored");
                    return;
                }
                const double lineMicros = kLineBytesPerRecord * 10.0 / 9600.0 * 1e6;
                const double ratio = measured.perRecordMicros / lineMicros;
                state.counters["us_per_record"] = measured.perRecordMicros;
                state.counters["line_us_per_record"] = lineMicros;
                state.counters["ratio"] = ratio;
                std::printf("records:                        %d (packet protocol, results)\n",
                            kRecords);
                std::printf("program time per record:        %.1f us (read, store, acknowledge)\n",
                            measured.perRecordMicros);
                std::printf("same %d bytes at 9600 baud:     %.1f us\n", kLineBytesPerRecord,
                            lineMicros);
                std::printf("ratio:                          %.4f (target at most %.2f: %s)\n",
                            ratio, kTarget, ratio <= kTarget ? "met" : "NOT met");
                state.ResumeTiming();
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
