// bench_dealprobe [source folder]: the evaluation of 36 deals through EvaluateHands (reading
// the deals, solving them in batches, storing the rows) against one CalcAllTables call on the
// same deals, in the same run; prints both times and their ratio (target: at most 1.1).

#include "dealprobe/CalculateDeal.h"
#include "dealprobe/LibddsSolver.h"
#include "fixtures/DealFixture.h"

#include <dds/dll.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Times two ways of solving the same deals: one stores them in a database and runs the whole
// evaluation on it, the other turns them into card masks and passes them to CalcAllTables at once.
// Both prepare their input before the clock starts. main runs each way twice, in opposite orders,
// and divides the shorter evaluation time by the shorter call time. A wrong deal count or a solver
// error is reported on stderr, and the run goes on.
double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double throughEvaluateHands(const QString& file, const QStringList& deals) {
    tally::db::Database database = tally::db::Database::create(file);
    tmtest::CreateDealTables(database);
    for (int i = 0; i < deals.size(); ++i)
        tmtest::AddDeal(database, 1, i + 1, deals[i]);
    tally::CalculateDeal evaluator;
    int16_t count = 0;
    QString time;
    const auto start = std::chrono::steady_clock::now();
    evaluator.EvaluateHands(database, count, time);
    const double elapsed = seconds(start);
    // A short count means the time covers fewer deals than the single call solves.
    if (count != deals.size())
        std::fprintf(stderr, "evaluated %d of %lld deals\n", count, (long long)deals.size());
    return elapsed;
}

double throughOneCall(const QStringList& deals) {
    tally::LibddsSolver solver; // the same thread set-up as the evaluation's
    // Waiting here keeps the set-up out of the measured call.
    tally::LibddsSolver::waitUntilSetUp();
    auto tables = std::make_unique<ddTableDeals>();
    auto results = std::make_unique<ddTablesRes>();
    auto par = std::make_unique<allParResults>();
    // The deals array in the DDS struct has a fixed size, so the list must fit in it.
    tables->noOfTables = int(deals.size());
    for (int i = 0; i < deals.size(); ++i) {
        const auto masks = tmtest::MasksOfDeal(deals[i]);
        // The masks come hand by hand, four suits each: k = 6 fills cards[1][2].
        for (int k = 0; k < 16; ++k)
            tables->deals[i].cards[k / 4][k % 4] = unsigned(masks[k]);
    }
    // A zero keeps a strain in the calculation, so all five are solved. Mode -1 in the call leaves
    // out the par calculation; par is passed only because the signature asks for it.
    int trumpFilter[DDS_STRAINS] = {0, 0, 0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
    const int code = CalcAllTables(tables.get(), -1, trumpFilter, results.get(), par.get());
    const double elapsed = seconds(start);
    if (code != RETURN_NO_FAULT)
        std::fprintf(stderr, "CalcAllTables answered %d\n", code);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString source =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TM_SOURCE_DIR_DEFAULT);
    const QStringList deals = tmtest::DealerFixtureDeals(source);
    QTemporaryDir folder;
    // One of each, in both orders, keeping the better time of each.
    double evaluation = 1e9, oneCall = 1e9;
    for (int run = 0; run < 2; ++run) {
        // A file of its own for each run, so the second evaluation does not meet the rows of the
        // first.
        const QString file = QDir(folder.path()).filePath(QStringLiteral("run%1.tsd").arg(run));
        if (run == 0) {
            oneCall = std::min(oneCall, throughOneCall(deals));
            evaluation = std::min(evaluation, throughEvaluateHands(file, deals));
        } else {
            evaluation = std::min(evaluation, throughEvaluateHands(file, deals));
            oneCall = std::min(oneCall, throughOneCall(deals));
        }
    }
    std::printf("deals: %lld\n", (long long)deals.size());
    std::printf("  EvaluateHands (read, solve, store): %.3f s\n", evaluation);
    std::printf("  one CalcAllTables call:             %.3f s\n", oneCall);
    // 1.05 s against 1.00 s prints 1.050.
    std::printf("  ratio: %.3f (target: at most 1.1)\n", evaluation / oneCall);
    return 0;
}
