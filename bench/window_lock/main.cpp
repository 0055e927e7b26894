// The director works on the window's thread while another process holds the session's write
// lock, as the scoring program may: every 500 ms one action in turn, a player number entered in
// the players grid, a score deleted from the list, a table's movement updated from round 1, and
// round 1 of that table closed. A timer that should fire every millisecond measures how late
// the event loop comes back to it: the longest pause of the window while the lock is held, in
// all and for each action. An action that writes to the session meets the lock: it waits for it
// as the window waits, and gives up with 3218 when the lock outlasts that wait. The run fails
// when a pause reached 100 ms, or when an action that writes never met the lock.
//
// The movement update reads the table's rounds from the session and sends them to the base
// station; it writes nothing to the session, and as the session's log mode never makes a reader
// wait for a writer, it cannot meet the lock: it is measured for its own pause, the base
// station's commands. Its dialog's other road, closing rounds, writes: each board that the base
// station holds without a result is stored as "Not played", and that write meets the lock. The
// update from round 1 leaves the base station's rounds without results again, so each closing
// has boards to close once a terminal has entered the first board's score.
//
//   bench_window_lock [--hold-seconds=N]    (60 by default; fewer for a short run)

#include "BenchRun.h"
#include "PassOnStation.h"
#include "common/MonitorGrids.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "fixtures/SessionBuilder.h"
#include "link/CommandSet.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"
#include "session/MovementUpdate.h"
#include "session/ReceivedResults.h"
#include "session/TableLoading.h"
#include "session/intake/ScoreErasure.h"
#include "session/movement/RoundClosing.h"
#include "session/provisioning/PlayerEntry.h"
#include "session/provisioning/TableUpdateRequests.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace tally;

namespace {

constexpr int kHoldSeconds = 60;
constexpr int kActionMs = 500;
constexpr qint64 kTargetMs = 100;
const SectionId kSection(1);
constexpr int16_t kTable = 1;
// Round 1 of table A1 holds boards 1 and 2: a terminal enters board 1, the closing closes 2.
constexpr int16_t kRound = 1;
constexpr int kEnteredBoard = 1;
constexpr ScoreBytes kEnteredScore{0x33, 0x09, 0x21};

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
    result.Section = kSection;
    result.Table = kTable;
    result.Round = kRound;
    result.Board = kEnteredBoard;
    result.PairNS = 1;
    result.PairEW = 1;
    result.Contract = QStringLiteral("3 NT");
    result.Result = QStringLiteral("=");
    result.Declarer = 1;
    result.Direction = QStringLiteral("NS");
    return StoreReceivedResult(result);
}

// Table A1 loaded into the base station as the tables popup loads it; false when it was not.
bool loadTable() {
    db::Recordset tables =
        OpenSession.SessionDatabase.openDynaset(db::TableRows{QStringLiteral("Tables")});
    FindTableRecord(tables, kSection, kTable);
    if (tables.noMatch())
        return false;
    QString report;
    return AddTableToServer(kSection, kTable, report, tables, false, 0).responseCode ==
           ResponseCode::Done;
}

int sectionCode() {
    return RunningSession.SectionTable[kSection].SectionCode;
}

// One of the director's actions; false when it failed other than on the lock.
struct Action {
    const char* name;
    bool writes; // meets the lock
    std::function<bool()> run;
};

struct ActionCount {
    int runs = 0;
    int locked = 0; // gave up on the lock
    int otherFailures = 0;
};

struct Measured {
    bool held = false;
    std::vector<ActionCount> counts;
    std::vector<qint64> longestByActionMs;
    qint64 longestMs = 0;
    bench::ThreadTimes spent;
};

Measured run(const std::vector<Action>& actions, const QString& sessionFile, const QString& self,
             int holdSeconds) {
    Measured measured;
    measured.counts.resize(actions.size());
    QProcess holder;
    measured.held = bench::StartLockHolder(holder, self, sessionFile, holdSeconds);
    if (!measured.held)
        return measured;

    QEventLoop loop;
    QTimer director;
    director.setInterval(kActionMs);
    bench::LongestPause pauses;
    size_t next = 0;
    QObject::connect(&director, &QTimer::timeout, [&] {
        director.stop();
        const size_t index = next++ % actions.size();
        ActionCount& count = measured.counts[index];
        pauses.setPhase(index);
        try {
            if (!actions[index].run())
                ++count.otherFailures;
        } catch (const TmError& error) {
            (error.number() == ErrorNumber::Locked ? count.locked : count.otherFailures)++;
        }
        ++count.runs;
        if (holder.state() == QProcess::NotRunning)
            loop.quit();
        else
            director.start();
    });
    QObject::connect(&holder, &QProcess::finished, &loop, &QEventLoop::quit);
    pauses.start();
    director.start();
    loop.exec();
    pauses.stop();
    measured.longestMs = pauses.ms();
    measured.spent = pauses.spent();
    for (size_t i = 0; i < actions.size(); ++i)
        measured.longestByActionMs.push_back(pauses.ms(i));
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
    // The program reads its text table once, at its start, not in the first action.
    const QString failed = GetText(663);

    const QString sessionFile = home.filePath(QStringLiteral("session.tsd"));
    tmtest::SessionBuilder().mitchell(2).playerNumbers().build(sessionFile);
    const bench::StationProcess station({});
    if (station.device().isEmpty()) {
        std::fprintf(stderr, "cannot start tm-basesim\n");
        return 2;
    }
    const bench::PassOnStation opened(sessionFile, station.device());
    if (!loadTable()) {
        std::fprintf(stderr, "table A1 could not be loaded into the base station\n");
        return 2;
    }
    QTableWidget grid;
    fillGrid(grid);
    NoFollowUps followUps;
    PlayerEntry entry(&grid, followUps);
    std::vector<int32_t> results;
    for (int i = 0; i < seconds; ++i)
        results.push_back(storedResult());

    int entered = 0;
    const std::vector<Action> actions = {
        {"a player number entered", true,
         [&entry, &entered] {
             entry.SavePlayerEntry(QString(), QString::number(100000 + ++entered));
             return true;
         }},
        {"a score deleted", true,
         [&results] {
             if (results.empty())
                 return false;
             StoredResult row;
             row.id = results.back();
             row.result.Section = kSection;
             row.result.Table = kTable;
             row.result.Round = kRound;
             row.result.Board = kEnteredBoard;
             EraseScoreInDatabase(row, true);
             results.pop_back();
             return true;
         }},
        {"the movement updated", false,
         [&failed] {
             int16_t fromRound = 1;
             QString report;
             UpdateTableMovement(kSection, kTable, fromRound, report, false, false, true);
             return !report.contains(failed);
         }},
        {"round 1 closed", true,
         [] {
             // The terminal's score of the first board, then the director closes the round.
             if (UpdateScoreCommand(true, sectionCode(), kTable, kRound, kEnteredBoard,
                                    kEnteredScore)
                     .responseCode != ResponseCode::Done)
                 return false;
             QString report;
             return CloseTableRounds(kSection, kTable, kRound, report).boards > 0;
         }},
    };
    const Measured measured =
        run(actions, sessionFile, QCoreApplication::applicationFilePath(), seconds);
    if (!measured.held) {
        std::fprintf(stderr, "the other process did not take the lock\n");
        return 2;
    }
    const bool met = measured.longestMs < kTargetMs;
    bool lockMet = true;
    std::printf("lock held by another process:   %d s\n", seconds);
    std::printf("director's actions meanwhile, one every %d ms:\n", kActionMs);
    for (size_t i = 0; i < actions.size(); ++i) {
        const ActionCount& count = measured.counts[i];
        std::printf("  %-26s %3d, %3d gave up on the lock, %d failed otherwise; longest pause "
                    "%lld ms\n",
                    actions[i].name, count.runs, count.locked, count.otherFailures,
                    static_cast<long long>(measured.longestByActionMs[i]));
        if (actions[i].writes && count.locked == 0) {
            std::printf("  (it writes, yet never met the lock: the run measures nothing)\n");
            lockMet = false;
        }
    }
    std::printf("longest pause while held:       %lld ms (%s; target under %lld: %s)\n",
                static_cast<long long>(measured.longestMs), qPrintable(measured.spent.text()),
                static_cast<long long>(kTargetMs), met ? "met" : "NOT met");
    return met && lockMet ? 0 : 1;
}
