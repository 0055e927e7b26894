// bench_scoring_rescore: a full rescoring of a session (a new engine, GetNumberOfGroups, Process)
// against the same scoring of rows that were loaded into memory before the clock started, in
// the same run, at 10 and 20 sections of 13-table Mitchells with 26 boards. The sections score
// in groups of two; half the groups by match points, half by cross-IMPs. Checks that both give
// the same totals and prints the ratios. Targets: database / memory at most 2.5 at both sizes;
// time per result at 20 sections at most 1.25 x that at 10.

#include "BenchRun.h"
#include "common/SessionSettingsSource.h"
#include "database/SavedQueries.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "fixtures/SessionBuilder.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace tally;

namespace {

constexpr int kTables = 13;
constexpr int kBoardsPerRound = 2;
constexpr int kRuns = 3;
constexpr double kRatioTarget = 2.5;
constexpr double kScalingTarget = 1.25;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A spread of contracts and results, the same for the same seat and board in every section.
tmtest::BuiltResult resultAt(int section, const tmtest::RoundRow& seat, int board) {
    static const char* const contracts[] = {"4 S", "3 NT", "2 H", "5 D", "1 NT", "4 H", "3 C"};
    static const char* const results[] = {"=", "+1", "-1", "=", "-2", "+2", "="};
    const int pick = (seat.table * 7 + board * 3 + section) % 7;
    const int outcome = (seat.table + board * 5) % 7;
    return {section,
            seat.table,
            seat.round,
            board,
            seat.nsPair,
            seat.ewPair,
            (board + seat.table) % 2 ? "N" : "E",
            contracts[pick],
            results[outcome],
            QString()};
}

QString buildSession(const QString& path, int sections) {
    tmtest::SessionBuilder builder;
    const std::vector<tmtest::RoundRow> movement =
        tmtest::MitchellMovement(kTables, kBoardsPerRound);
    for (int s = 1; s <= sections; ++s) {
        const int group = (s + 1) / 2;
        builder.mitchell(kTables, kBoardsPerRound).group(group).scoringType(group % 2 ? 1 : 3);
    }
    for (int s = 1; s <= sections; ++s)
        for (const tmtest::RoundRow& seat : movement)
            for (int board = seat.lowBoard; board <= seat.highBoard; ++board)
                builder.result(resultAt(s, seat, board));
    QFile::remove(path);
    return builder.build(path);
}

void openSession(const QString& file) {
    OpenSession.SessionDatabase = db::Database::open(file);
    UpgradeSessionDatabase();
    OpenSession.SessionOpen = true;
    LoadSectionTable();
    CreateScoreUploadQueries();
}

// Every pair's total, in registration order.
std::vector<double> totals(const cPublish& engine) {
    std::vector<double> values;
    for (const cPairInfo& pair : engine.colPairs().items())
        values.push_back(pair.PairIMPS);
    return values;
}

struct Measured {
    double database = 1e9; // seconds, the best of the runs
    double memory = 1e9;
    size_t results = 0;
    bool equal = true;
};

Measured measure(const QString& folder, int sections) {
    const QString file =
        buildSession(folder + QStringLiteral("/rescore%1.tsd").arg(sections), sections);
    SessionDatabaseSettings settingsView;
    const SessionSettingsSource::ScopedInstall settingsInstalled(settingsView);
    openSession(file);
    Measured measured;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        cPublish fromDatabase(OpenSession.SessionDatabase);
        fromDatabase.GetNumberOfGroups();
        fromDatabase.Process();
        measured.database = std::min(measured.database, seconds(start));

        cPublish inMemory(OpenSession.SessionDatabase);
        inMemory.GetNumberOfGroups(); // the rows are read before the clock starts
        start = std::chrono::steady_clock::now();
        inMemory.Process();
        measured.memory = std::min(measured.memory, seconds(start));

        measured.results = fromDatabase.colBoardResults().size() / 2;
        const std::vector<double> a = totals(fromDatabase);
        const std::vector<double> b = totals(inMemory);
        measured.equal = measured.equal && a == b && !a.empty();
    }
    OpenSession.SessionOpen = false;
    OpenSession.SessionDatabase.close();
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    // Logs and settings go to a folder of the run, not the user's.
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);

    const Measured ten = measure(home.path(), 10);
    const Measured twenty = measure(home.path(), 20);
    bool met = ten.equal && twenty.equal;
    for (const auto& [sections, m] : {std::pair{10, ten}, std::pair{20, twenty}}) {
        const double ratio = m.database / m.memory;
        met = met && ratio <= kRatioTarget;
        std::printf("%d sections, %zu results: database %.1f ms, memory %.1f ms, ratio %.2f "
                    "(target at most %.1f), totals %s\n",
                    sections, m.results, m.database * 1e3, m.memory * 1e3, ratio, kRatioTarget,
                    m.equal ? "equal" : "DIFFERENT");
    }
    const double perResultTen = ten.database / double(ten.results);
    const double perResultTwenty = twenty.database / double(twenty.results);
    const double scaling = perResultTwenty / perResultTen;
    met = met && scaling <= kScalingTarget;
    std::printf("time per result: %.2f us at 10 sections, %.2f us at 20, ratio %.2f (target at "
                "most %.2f)\n",
                perResultTen * 1e6, perResultTwenty * 1e6, scaling, kScalingTarget);
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
