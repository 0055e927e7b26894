// Sends the rounds of three tables of a session whose movement rows are not written yet, as a
// load of the tables does while the scoring program is still writing them: each table waits
// 4 s for its rows, then its missing movement is named. A timer that should fire every
// millisecond measures the longest pause of the event loop meanwhile: target under 100 ms.

#include "BenchRun.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "session/SectionTable.h"
#include "session/TableLoading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace tally;

namespace {

constexpr int kTables = 3;
constexpr qint64 kTargetMs = 100;
constexpr qint64 kWaitPerTableMs = 4000;

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QApplication app(argc, argv);

    const QString sessionFile = home.filePath(QStringLiteral("session.tsd"));
    tmtest::SessionBuilder().mitchell(kTables).build(sessionFile);
    OpenSession.SessionDatabase = db::Database::open(sessionFile);
    UpgradeSessionDatabase();
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "RoundData")");
    OpenSession.SessionOpen = true;
    LoadSectionTable();
    // The running program has its texts long before a table is loaded: their first load is not
    // timed.
    GetText(1108);

    bench::LongestPause pauses;
    QElapsedTimer run;
    run.start();
    pauses.start();
    int missing = 0;
    for (int16_t table = 1; table <= kTables; ++table) {
        QString report;
        missing += SendTableRounds(SectionId(1), table, report, 1, false, false, 0).movementMissing;
    }
    const qint64 totalMs = run.elapsed();
    pauses.stop();
    const qint64 longestMs = pauses.ms();
    OpenSession.SessionOpen = false;
    OpenSession.SessionDatabase.close();

    const bool waited = totalMs >= kTables * kWaitPerTableMs;
    std::printf("tables without movement rows:   %d (named: %d)\n", kTables, missing);
    std::printf("whole load:                     %lld ms (%lld ms a table waited for its rows)\n",
                static_cast<long long>(totalMs), static_cast<long long>(kWaitPerTableMs));
    std::printf("longest event-loop pause:       %lld ms (target under %lld ms: %s)\n",
                static_cast<long long>(longestMs), static_cast<long long>(kTargetMs),
                longestMs < kTargetMs ? "met" : "NOT met");
    return missing == kTables && waited && longestMs < kTargetMs ? 0 : 1;
}
