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
// Then results stream in from tm-basesim faster than that disk stores them, read a pass at a
// time from the event loop as the main loop reads them, while clicks and closes come from the
// window system every quarter of a second: the longest delay of a click and of a close, from the
// moment the window system had it to the moment the program took it (target: under 1 s).
//
//   bench_slow_disk [--sync-ms=N]    (300 by default)

#include "BenchRun.h"
#include "PassOnStation.h"
#include "ResultRecords.h"
#include "fixtures/FaultyDisk.h"
#include "fixtures/SessionBuilder.h"
#include "platform/LongStep.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "platform/db/Database.h"
#include "session/intake/ReadPass.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <qpa/qwindowsysteminterface.h>
#include <sqlite3.h>
#include <thread>
#include <utility>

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

constexpr int kStreamTables = 13;
constexpr int kStreamBoardsPerRound = 2;
constexpr int kStreamRecords = 200;
constexpr int kProbes = 12; // clicks, and as many closes
constexpr auto kProbeEvery = std::chrono::milliseconds(250);
constexpr qint64 kAnswerTargetMs = 1000;

// The program's clock in milliseconds, on every thread.
qint64 steadyMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// A window whose close is answered as the main window answers one: kept while a step of the
// program's own is under way (the step ends early for it) and taken once the step has ended. It
// stays open: each answer is only noted.
class CloseProbe final : public QWidget {
public:
    std::function<void()> answered;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (LongStep::underWay())
            LongStep::closeAfterSteps(QStringLiteral("the probe's close"), [this] { answered(); });
        else
            answered();
    }
};

// The longest delay of each kind of probe: from the window system's queue to the program.
class ProbeDelays {
public:
    void sent(bool close) {
        const std::lock_guard lock(m_mutex);
        (close ? m_closeSentMs : m_clickSentMs) = steadyMs();
    }
    void taken(bool close) {
        const std::lock_guard lock(m_mutex);
        const qint64 delay = steadyMs() - (close ? m_closeSentMs : m_clickSentMs);
        qint64& longest = close ? m_longestCloseMs : m_longestClickMs;
        longest = std::max(longest, delay);
        ++(close ? m_closes : m_clicks);
        m_changed.notify_all();
    }
    // Blocks the sending thread until the probe sent last has been taken, or for 30 s: one
    // never taken is missing from the count.
    void awaitTaken(bool close, int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30),
                           [&] { return (close ? m_closes : m_clicks) >= count; });
    }
    qint64 longestClickMs() const { return m_longestClickMs; }
    qint64 longestCloseMs() const { return m_longestCloseMs; }
    int taken() const { return m_clicks + m_closes; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_clickSentMs = 0;
    qint64 m_closeSentMs = 0;
    qint64 m_longestClickMs = 0;
    qint64 m_longestCloseMs = 0;
    int m_clicks = 0;
    int m_closes = 0;
};

struct StreamDelays {
    qint64 clickMs = 0;
    qint64 closeMs = 0;
    int stored = 0;
    int probes = 0;
};

// Reads the stream a pass at a time, each pass a step of the main loop followed by the next as
// the main loop follows it, while another thread puts a click and a close into the window
// system's queue in turns from the end of the first pass on, each once the one before was taken,
// a probe every kProbeEvery.
StreamDelays streamDelays(const QString& session, const QString& device,
                          tmtest::FaultyDisk& disk, int syncMs) {
    const bench::PassOnStation opened(session, device);
    disk.slowSyncs(std::chrono::milliseconds(syncMs));
    QPushButton button(QStringLiteral("Click"));
    button.resize(120, 40);
    CloseProbe closing;
    closing.resize(120, 40);
    ProbeDelays delays;
    QObject::connect(&button, &QPushButton::clicked, [&delays] { delays.taken(false); });
    closing.answered = [&delays] { delays.taken(true); };
    button.show();
    closing.show();
    QCoreApplication::processEvents();

    QEventLoop loop;
    std::atomic<bool> probing{true};
    // The probes begin once the first pass has ended: the stream is under way.
    bool streaming = false;
    std::promise<void> firstPass;
    std::function<void()> pass = [&] {
        if (!probing)
            return;
        bool more = false;
        {
            const LongStep tick(StepKind::MainLoopTick);
            bool finished = false;
            more = ReadServerData(finished);
        }
        // As the main loop: the next pass at once, once the main loop has had its events,
        // while records are left; else at its timer.
        if (!std::exchange(streaming, true))
            firstPass.set_value();
        // As the main loop asks for its next tick: in the turn after the next.
        if (more)
            WindowWait::later(&button, [&] { WindowWait::later(&button, pass); });
        else
            QTimer::singleShot(500, &button, pass);
    };
    std::thread windowSystem([&, begun = firstPass.get_future()] {
        begun.wait();
        using Queue = QWindowSystemInterface;
        QWindow* const clicked = button.windowHandle();
        QWindow* const closed = closing.windowHandle();
        const QPointF centre(60, 20);
        for (int probe = 0; probe < 2 * kProbes; ++probe) {
            std::this_thread::sleep_for(kProbeEvery);
            const bool close = probe % 2 == 1;
            delays.sent(close);
            if (close) {
                Queue::handleCloseEvent<Queue::AsynchronousDelivery>(closed);
            } else {
                Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
                    clicked, centre, centre, Qt::LeftButton, Qt::LeftButton,
                    QEvent::MouseButtonPress);
                Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
                    clicked, centre, centre, Qt::NoButton, Qt::LeftButton,
                    QEvent::MouseButtonRelease);
            }
            delays.awaitTaken(close, probe / 2 + 1);
        }
        probing = false;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(0, &button, pass);
    loop.exec();
    windowSystem.join();
    disk.slowSyncs(std::chrono::milliseconds(0));
    return {delays.longestClickMs(), delays.longestCloseMs(),
            opened.count(QStringLiteral(R"(SELECT COUNT(*) FROM "ReceivedData")")), delays.taken()};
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
    bool answered = false;
    benchmark::RegisterBenchmark(
        "InputAndCloseUnderAStream", [&home, syncMs, &answered](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                const QString session = home.filePath(QStringLiteral("stream.tsd"));
                QFile::remove(session);
                tmtest::SessionBuilder().mitchell(kStreamTables, kStreamBoardsPerRound).build(session);
                const QString records = home.writeFile(
                    QStringLiteral("stream.txt"),
                    bench::ResultRecordsFile(kStreamRecords, kStreamTables, kStreamBoardsPerRound));
                const bench::StationProcess station({QStringLiteral("--records"), records});
                if (records.isEmpty() || station.device().isEmpty()) {
                    state.SkipWithError("cannot write the records or start tm-basesim");
                    return;
                }
                tmtest::FaultyDisk disk; // before the session's connection
                state.ResumeTiming();
                const StreamDelays measured = streamDelays(session, station.device(), disk, syncMs);
                state.PauseTiming();
                answered = measured.probes == 2 * kProbes &&
                           std::max(measured.clickMs, measured.closeMs) < kAnswerTargetMs;
                state.counters["longest_click_ms"] = double(measured.clickMs);
                state.counters["longest_close_ms"] = double(measured.closeMs);
                std::printf("every sync delayed:          %d ms\n", syncMs);
                std::printf("results stored meanwhile:    %d (of %d queued)\n", measured.stored,
                            kStreamRecords);
                std::printf("probes taken:                %d of %d\n", measured.probes,
                            2 * kProbes);
                std::printf("longest delay of a click:    %lld ms (target: under %lld)\n",
                            static_cast<long long>(measured.clickMs),
                            static_cast<long long>(kAnswerTargetMs));
                std::printf("longest delay of a close:    %lld ms (target: under %lld)\n",
                            static_cast<long long>(measured.closeMs),
                            static_cast<long long>(kAnswerTargetMs));
                state.ResumeTiming();
            }
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return met && answered ? 0 : 1;
}
