// The director works on the window's thread while another process holds the session's write
// lock, as the scoring program may: every 500 ms one action in turn, a player number entered in
// the players grid, a score deleted from the list, a table's movement updated, each of which
// writes to the session and so meets the lock. A timer that should fire every millisecond
// measures how late the event loop comes back to it: the longest pause of the window while the
// lock is held. Each action waits for the lock as the window waits, and gives up with 3218 when
// the lock outlasts that wait; the run fails when a pause reached 100 ms.
//
//   bench_window_lock [--hold-seconds=N]    (60 by default; fewer for a short run)

#include "BenchRun.h"
#include "PassOnStation.h"
#include "common/MonitorGrids.h"
#include "common/Texts.h"
#include "fixtures/SessionBuilder.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "session/MovementUpdate.h"
#include "session/ReceivedResults.h"
#include "session/intake/ScoreErasure.h"
#include "session/provisioning/PlayerEntry.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace tally;

namespace {

constexpr int kHoldSeconds = 60;
constexpr int kActionMs = 500;
constexpr qint64 kTargetMs = 100;
const char* const kHoldArgument = "--hold-write-lock";
const char* const kHoldSecondsOption = "--hold-seconds=";

class NoFollowUps final : public PlayerEntryFollowUps {
public:
    void sendChangedNames() override {}
    void publishTablePlayers(const QString&, int16_t, int16_t) override {}
};

// The players grid as the main window holds it: the header row and the north seat of table A1.
void fillGrid(QTableWidget& grid) {
    FormatPlayersGrid(&grid, 2);
    grid.setItem(1, 1, new QTableWidgetItem(QStringLiteral("A1-N")));
    SetGridLineKey(&grid, 1, 1, {1, 1});
    grid.setCurrentCell(1, PlayerEntry::kNumberColumn);
}

// A result of table A1 to delete from the list.
int32_t storedResult() {
    ReceivedResult result;
    result.Section = SectionId(1);
    result.Table = 1;
    result.Round = 1;
    result.Board = 1;
    result.PairNS = 1;
    result.PairEW = 1;
    result.Contract = QStringLiteral("3 NT");
    result.Result = QStringLiteral("=");
    result.Declarer = 1;
    result.Direction = QStringLiteral("NS");
    return StoreReceivedResult(result);
}

struct Measured {
    bool held = false;
    int actions = 0;
    int locked = 0; // actions that gave up on the lock
    int otherFailures = 0;
    qint64 longestPauseMs = 0;
    bench::ThreadTimes spent;
};

Measured run(const QString& sessionFile, const QString& device, const QString& self,
             int holdSeconds) {
    const bench::PassOnStation opened(sessionFile, device);
    QTableWidget grid;
    fillGrid(grid);
    NoFollowUps followUps;
    PlayerEntry entry(&grid, followUps);
    std::vector<int32_t> results;
    for (int i = 0; i < 4 * holdSeconds; ++i)
        results.push_back(storedResult());

    Measured measured;
    QProcess holder;
    holder.start(self,
                 {QString::fromLatin1(kHoldArgument), sessionFile, QString::number(holdSeconds)});
    while (holder.state() != QProcess::NotRunning && !holder.canReadLine())
        holder.waitForReadyRead(60000);
    measured.held = holder.readLine().trimmed() == "held";
    if (!measured.held)
        return measured;

    const std::vector<std::function<void()>> actions = {
        [&entry, &measured] {
            entry.SavePlayerEntry(QString(), QString::number(100000 + measured.actions));
        },
        [&results] {
            if (results.empty())
                return;
            StoredResult row;
            row.id = results.back();
            row.result.Section = SectionId(1);
            row.result.Table = 1;
            row.result.Round = 1;
            row.result.Board = 1;
            EraseScoreInDatabase(row, true);
            results.pop_back();
        },
        [] {
            int16_t fromRound = 1;
            QString report;
            UpdateTableMovement(SectionId(1), 1, fromRound, report, false, false, true);
        },
    };
    QEventLoop loop;
    QTimer director;
    director.setInterval(kActionMs);
    QObject::connect(&director, &QTimer::timeout, [&] {
        director.stop();
        try {
            actions[size_t(measured.actions) % actions.size()]();
        } catch (const TmError& error) {
            (error.number() == ErrorNumber::Locked ? measured.locked : measured.otherFailures)++;
        }
        ++measured.actions;
        if (holder.state() == QProcess::NotRunning)
            loop.quit();
        else
            director.start();
    });
    QObject::connect(&holder, &QProcess::finished, &loop, &QEventLoop::quit);
    bench::LongestPause pauses;
    pauses.start();
    director.start();
    loop.exec();
    pauses.stop();
    measured.longestPauseMs = pauses.ms();
    measured.spent = pauses.spent();
    holder.waitForFinished(60000);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kHoldArgument) == 0)
        return bench::HoldWriteLock(argv[2], std::atoi(argv[3]));
    const int seconds = bench::TakeSecondsOption(argc, argv, kHoldSecondsOption, kHoldSeconds);
    if (seconds == 0) {
        std::fprintf(stderr, "%sN: N is a number of seconds, at least 1\n", kHoldSecondsOption);
        return 2;
    }
    const bench::BenchHome home;
    QApplication app(argc, argv);
    // The program reads its text table once, at its start, not in the first action.
    GetText(1);

    const QString sessionFile = home.filePath(QStringLiteral("session.tsd"));
    tmtest::SessionBuilder().mitchell(2).playerNumbers().build(sessionFile);
    const bench::StationProcess station({});
    if (station.device().isEmpty()) {
        std::fprintf(stderr, "cannot start tm-basesim\n");
        return 2;
    }
    const Measured measured =
        run(sessionFile, station.device(), QCoreApplication::applicationFilePath(), seconds);
    if (!measured.held) {
        std::fprintf(stderr, "the other process did not take the lock\n");
        return 2;
    }
    const bool met = measured.longestPauseMs < kTargetMs;
    std::printf("lock held by another process:   %d s\n", seconds);
    std::printf("director's actions meanwhile:   %d (one every %d ms; %d gave up on the lock, "
                "%d failed otherwise)\n",
                measured.actions, kActionMs, measured.locked, measured.otherFailures);
    std::printf("longest pause while held:       %lld ms (%s; target under %lld: %s)\n",
                static_cast<long long>(measured.longestPauseMs), qPrintable(measured.spent.text()),
                static_cast<long long>(kTargetMs), met ? "met" : "NOT met");
    return met ? 0 : 1;
}
