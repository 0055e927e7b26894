// The database's roads that wait for the disk, run on the window's thread while every sync of
// the disk takes 300 ms longer (a loaded or a network disk): a store made, twenty commits of a
// store (a director call or a record given up each), a statement's commit, a file switched into
// the log's mode as a session's open may switch it, and the close of the last connection, which
// copies the log into the file, and settings saves (three of a value each, and the close's
// column widths in one). A timer that should fire every millisecond measures how late the
// event loop comes back to it. Prints the longest pause and its ratio to the delay of one sync:
// a road that synced on the window's thread would hold the window at least that delay (a ratio
// of 1 or more); the target is a ratio under 0.2.
//
//   bench_slow_disk [--sync-ms=N]    (300 by default)

#include "BenchRun.h"
#include "fixtures/FaultyDisk.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace tally;

namespace {

constexpr int kSyncMs = 300;
constexpr int kCommits = 20;
constexpr int kSettingsSaves = 3;
constexpr int kColumns = 22;
constexpr double kTargetRatio = 0.2;

const db::TableDef kCalls{QStringLiteral("Calls"),
                          {db::FieldDef::autoNumber(QStringLiteral("ID")),
                           db::FieldDef::text(QStringLiteral("Table"), 10)},
                          {}};

// A file in the journal's mode that other programs keep, as a session may come.
void rollbackFile(const QString& path) {
    QFile::remove(path);
    db::Database made = db::Database::create(path);
    made.createTable(kCalls);
    made.close();
    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

struct Pause {
    qint64 ms = 0;
    bench::ThreadTimes spent;
};

// Every road once, from the window's event loop; the longest pause meanwhile.
Pause longestPause(const bench::BenchHome& home) {
    const QString store = home.filePath(QStringLiteral("Calls.db"));
    const QString session = home.filePath(QStringLiteral("session.tsd"));
    QFile::remove(store);
    QFile::remove(store + QStringLiteral("-wal"));
    bench::LongestPause pause;
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        pause.start();
        {
            db::Database calls = db::Database::create(store);
            calls.createTable(kCalls);
            for (int i = 0; i < kCommits; ++i) {
                db::Transaction call(calls);
                calls.execute(QStringLiteral(R"(INSERT INTO "Calls" ("Table") VALUES (?))"),
                              {QStringLiteral("A%1").arg(i)});
                call.commit();
            }
            calls.execute(QStringLiteral(R"(DELETE FROM "Calls" WHERE "ID"=1)"));
            db::Database opened = db::Database::open(session);
            opened.close();
        }
        for (int i = 0; i < kSettingsSaves; ++i)
            SettingsStore::save(QStringLiteral("WTCP"), QStringLiteral("Settings"),
                                QStringLiteral("Language"), QString::number(i));
        QList<std::pair<QString, QString>> widths;
        for (int column = 0; column < kColumns; ++column)
            widths.append({QStringLiteral("ResultColumnWidth_%1").arg(column),
                           QString::number(1000 + column)});
        SettingsStore::saveAll(QStringLiteral("WTCP"), QStringLiteral("Columns"), widths);
        pause.stop();
        loop.quit();
    });
    loop.exec();
    return {pause.ms(), pause.spent()};
}

int TakeSyncMs(int& argc, char** argv) {
    const int ms = bench::TakeSecondsOption(argc, argv, "--sync-ms=", kSyncMs);
    return ms > 0 ? ms : kSyncMs;
}

} // namespace

int main(int argc, char** argv) {
    const int syncMs = TakeSyncMs(argc, argv);
    const bench::BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bool met = false;
    benchmark::RegisterBenchmark(
        "WindowOnASlowDisk", [&home, syncMs, &met](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                const QString session = home.filePath(QStringLiteral("session.tsd"));
                rollbackFile(session);
                tmtest::FaultyDisk disk;
                disk.slowSyncs(std::chrono::milliseconds(syncMs));
                const int syncsBefore = disk.syncs() + disk.fileSyncs();
                state.ResumeTiming();
                const Pause measured = longestPause(home);
                const qint64 longest = measured.ms;
                const double ratio = double(longest) / syncMs;
                met = ratio < kTargetRatio;
                state.counters["longest_pause_ms"] = double(longest);
                state.counters["ratio_to_sync"] = ratio;
                std::printf("every sync delayed:          %d ms\n", syncMs);
                std::printf("syncs made:                  %d (%d on the window's thread)\n",
                            disk.syncs() + disk.fileSyncs() - syncsBefore,
                            disk.syncsOnThisThread() + disk.fileSyncsOnThisThread());
                std::printf("longest pause of the window: %lld ms (%s)\n",
                            static_cast<long long>(longest), qPrintable(measured.spent.text()));
                std::printf("ratio to one sync's delay:   %.3f (target: under %.1f)\n", ratio,
                            kTargetRatio);
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return met ? 0 : 1;
}
