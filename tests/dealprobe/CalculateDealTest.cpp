/*
 * Runs CalculateDeal on small databases with a scripted solver, to check which deals are solved,
 * copied, skipped or counted without any real double-dummy work. A test adds deals, sets the
 * script if it wants a fault, and calls run(); the evaluator gets a FakeSolver from its factory,
 * which notes each deal in the shared Script. The tests then compare that record with the stored
 * rows, the progress events and the count. Fault codes and throws have to be in the script before
 * run() is called.
 */
#include "dealprobe/CalculateDeal.h"
#include "fixtures/DealFixture.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tally {
namespace {

using tmtest::AddDeal;
using tmtest::HoldingsOfDeal;

// Every (strain, seat) its own value, so that a field given the wrong element shows.
TrickTable distinctTable(int offset = 0) {
    // For example, with offset 0 East's spades (0, 1) hold 1 and North's notrump (4, 0) holds 16;
    // the values run from 0 to 19.
    TrickTable table{};
    for (int strain = 0; strain < 5; ++strain)
        for (int seat = 0; seat < 4; ++seat)
            table[strain][seat] = offset + strain * 4 + seat;
    return table;
}

// Stands in for the solver and keeps its record in a Script held by reference, because the
// evaluator owns the solver and the test can only look at the Script.
class FakeSolver final : public IDoubleDummySolver {
public:
    struct Script {
        std::vector<DealHoldings> solved;
        std::vector<size_t> batches;
        std::map<int, int32_t> codeOfCall; // 1-based call number to result code
        int throwAtCall = 0;
    };
    explicit FakeSolver(Script& script) : m_script(script) {}

    TrickTable SolveDeal(const DealHoldings& holdings) override {
        // Recorded before the throw, so the deal of a failing call is in `solved` too and the size
        // is the 1-based call number.
        m_script.solved.push_back(holdings);
        const int call = int(m_script.solved.size());
        if (call == m_script.throwAtCall)
            throw TmError(ErrorNumber::AutomationError, "solver failed");
        const auto code = m_script.codeOfCall.find(call);
        m_code = code == m_script.codeOfCall.end() ? kSolverSuccess : code->second;
        return distinctTable();
    }
    int32_t SolverResultCode() const override { return m_code; }
    void solveBatch(const std::vector<DealHoldings>& deals,
                    const std::function<void(size_t, const SolvedDeal&)>& solved,
                    const std::function<void()>& yield) override {
        // Only the batch size is noted here; the base class's solveBatch does the work.
        m_script.batches.push_back(deals.size());
        IDoubleDummySolver::solveBatch(deals, solved, yield);
    }

private:
    Script& m_script;
    int32_t m_code = 0;
};

class CalculateDealTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = db::Database::create(tmtest::tempRoot() + "/deals.tsd");
        tmtest::CreateDealTables(database);
        deals = tmtest::DealerFixtureDeals(tmtest::sourceDir());
        evaluator.setProgressHandler([this](int16_t n) { events.push_back(n); });
        evaluator.setYieldHandler([this] { ++yields; });
    }

    // The default -1 leaves that side open: run() takes all sections and boards, run(2) all boards
    // of section 2. The ASSERT sits in this helper, so a failure ends run() but not the calling
    // test.
    void run(int16_t section = -1, int16_t board = -1) {
        ASSERT_EQ(evaluator.EvaluateHands(database, count, time, section, board), 0);
    }
    // The evaluation row's values in the order the twenty-four fields are written; empty
    // without a row.
    std::vector<int> row(int section, int board) {
        db::Recordset rs = database.openForwardOnly(
            R"(SELECT * FROM "HandEvaluation" WHERE "Section"=? AND "Board"=?)", {section, board});
        std::vector<int> values;
        if (!rs.eof())
            for (const QString& field : EvaluationValueFields())
                values.push_back(rs[field].toInt32());
        return values;
    }
    void addEvaluation(int section, int board, int first) {
        QString columns = R"("Section","Board")";
        QString marks = "?,?";
        db::Params values{section, board};
        for (const QString& field : EvaluationValueFields()) {
            columns += ",\"" + field + "\"";
            marks += ",?";
            // Fields get consecutive values, so a first value of 100 fills the twenty-four with
            // 100 to 123, none of them a value the fake solver gives.
            values << first++;
        }
        database.execute(
            QString(R"(INSERT INTO "HandEvaluation" (%1) VALUES (%2))").arg(columns, marks),
            values);
    }
    int rowCount() { return database.lookup(R"(SELECT COUNT(*) FROM "HandEvaluation")").toInt32(); }

    db::Database database;
    QStringList deals;
    FakeSolver::Script script;
    // Declared after `script`, so the evaluator and any solver it still holds are destroyed before
    // the Script they refer to.
    CalculateDeal evaluator{[this] { return std::make_unique<FakeSolver>(script); }};
    std::vector<int16_t> events;
    int yields = 0;
    // Start values that no finished run leaves behind, so a test can see whether count and time
    // were written.
    int16_t count = -5;
    QString time = "unset";
};

// Preparing makes a solver, and so starts the solver's set-up, before any deal is read.
TEST(CalculateDealPrepare, MakesTheSolverAheadOfTheFirstDeal) {
    int made = 0;
    FakeSolver::Script script;
    CalculateDeal evaluator{[&] {
        ++made;
        return std::make_unique<FakeSolver>(script);
    }};
    evaluator.prepare();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(script.solved.empty());
}

// With no deal left to solve, the run still succeeds and writes a zero count and time.
TEST_F(CalculateDealTest, EvaluatedDealsAreSkipped) {
    AddDeal(database, 1, 1, deals[0]);
    addEvaluation(1, 1, 100);
    run();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(script.solved.empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(time, "00:00:00");
}

// A twin has the same holdings and the same board number in another section. Board 5 of section 2
// takes its row from section 1 without an event or a count, so only board 6 makes up the count of
// 1.
TEST_F(CalculateDealTest, TwinOfAnotherSectionIsCopiedNotCounted) {
    AddDeal(database, 1, 5, deals[0]);
    addEvaluation(1, 5, 100);
    AddDeal(database, 2, 5, deals[0]);
    AddDeal(database, 2, 6, deals[0]); // same holdings, another board: solved
    run();
    std::vector<int> expected;
    for (int v = 100; v < 124; ++v)
        expected.push_back(v);
    EXPECT_EQ(row(2, 5), expected);
    EXPECT_EQ(count, 1);
    EXPECT_THAT(events, testing::ElementsAre(1));
    ASSERT_EQ(script.solved.size(), 1u);
    EXPECT_FALSE(row(2, 6).empty());
}

// Four deals, of which board 5 of section 2 repeats board 5 of section 1: three are solved and
// counted, and the copy makes the fourth row.
TEST_F(CalculateDealTest, UnevaluatedTwinsAreSolvedOnceAndCopied) {
    AddDeal(database, 1, 5, deals[0]);
    AddDeal(database, 1, 6, deals[1]);
    AddDeal(database, 2, 5, deals[0]);
    AddDeal(database, 2, 7, deals[2]);
    run();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(events, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(script.solved.size(), 3u);
    EXPECT_EQ(row(2, 5), row(1, 5));
    EXPECT_EQ(rowCount(), 4);
}

TEST_F(CalculateDealTest, FailedSolveIsCountedWithoutRowAndRunGoesOn) {
    for (int board = 1; board <= 3; ++board)
        AddDeal(database, 1, board, deals[board]);
    // The second call is board 2, as the deals are solved in board order. Its failure still moves
    // the count and the progress on.
    script.codeOfCall[2] = -14;
    run();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(events, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_FALSE(row(1, 1).empty());
    EXPECT_TRUE(row(1, 2).empty());
    EXPECT_FALSE(row(1, 3).empty());
}

TEST_F(CalculateDealTest, EachTrickLandsInItsOwnFieldAndPointsAddUp) {
    // N:Q864.8.AQ8643.K8 AT2.KT9.KT92.Q74 73.AJ7532.75.J63 KJ95.Q64.J.AT952
    AddDeal(database, 1, 1, deals[0]);
    run();
    const std::vector<int> values = row(1, 1);
    ASSERT_EQ(values.size(), 24u);
    const TrickTable table = distinctTable();
    for (int strain = 0; strain < 5; ++strain)
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(values[strain * 4 + seat], table[strain][seat])
                << TrickField(seat, strain).toStdString();
    db::Recordset rs = database.openForwardOnly(R"(SELECT * FROM "HandEvaluation")");
    EXPECT_EQ(rs["EastSpades"].toInt32(), 1);    // element (0, 1)
    EXPECT_EQ(rs["NorthNotrump"].toInt32(), 16); // element (4, 0)
    // The last four fields are the seats' high-card points, N E S W, with A=4, K=3, Q=2, J=1.
    // North's Q, AQ and K give 2+6+3 = 11, and the four add up to 40.
    EXPECT_EQ((std::vector<int>(values.begin() + 20, values.end())),
              (std::vector<int>{11, 12, 6, 11}));
}

// The fake solver accepts short deals, so both get a row. Without the ace the total is 36 and all
// four points are stored as 0; without the two it is still 40 and the points stay, though only 51
// cards are there.
TEST_F(CalculateDealTest, PointsAreStoredOnlyWhenTheyAddUpToForty) {
    QStringList noAce = HoldingsOfDeal(deals[0]);
    noAce[2] = "Q8643"; // North's diamond ace missing
    QStringList noTwo = HoldingsOfDeal(deals[0]);
    noTwo[15] = "AT95"; // West's club two missing
    AddDeal(database, 1, 1, noAce);
    AddDeal(database, 1, 2, noTwo);
    run();
    const std::vector<int> missingAce = row(1, 1);
    const std::vector<int> missingTwo = row(1, 2);
    ASSERT_EQ(missingAce.size(), 24u);
    EXPECT_EQ((std::vector<int>(missingAce.begin() + 20, missingAce.end())),
              (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>(missingTwo.begin() + 20, missingTwo.end())),
              (std::vector<int>{11, 12, 6, 11}));
}

TEST_F(CalculateDealTest, LowerCaseHoldingsAreEvaluatedLikeUpperCase) {
    AddDeal(database, 1, 1, deals[0]);
    AddDeal(database, 1, 2, deals[0].toLower());
    run();
    // The boards differ, so neither is a copy of the other and both reach the solver.
    ASSERT_EQ(script.solved.size(), 2u);
    EXPECT_EQ(script.solved[1], script.solved[0]);
    EXPECT_EQ(script.solved[0], tmtest::MasksOfDeal(deals[0]));
}

TEST_F(CalculateDealTest, ErrorMidRunIsRaisedAndEarlierRowsStay) {
    for (int board = 1; board <= 4; ++board)
        AddDeal(database, 1, board, deals[board]);
    script.throwAtCall = 3;
    // The first two rows are already stored when the third call throws, while count and time are
    // written only by a run that finishes and so keep their start values.
    EXPECT_THROW(run(), TmError);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(time, "unset");
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(row(1, 3).empty());
}

TEST_F(CalculateDealTest, SectionAndBoardNarrowTheRun) {
    AddDeal(database, 1, 3, deals[0]);
    AddDeal(database, 2, 3, deals[1]);
    AddDeal(database, 2, 4, deals[2]);
    run(2, 3);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(script.solved, (std::vector<DealHoldings>{tmtest::MasksOfDeal(deals[1])}));
    run(2);
    // Board 3 has its row from the run before and is skipped; the count starts afresh with each
    // run, so it is 1 and not 2.
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(row(2, 4).empty());
    EXPECT_TRUE(row(1, 3).empty());
}

TEST_F(CalculateDealTest, DealsGoInBatchesWithEventsInReadingOrder) {
    for (int board = 1; board <= 36; ++board)
        AddDeal(database, 1, board, deals[board - 1]);
    // These five repeat holdings of section 1's boards 12 to 16 under the numbers 1 to 5, so none
    // is a twin and all are solved.
    for (int board = 1; board <= 5; ++board)
        AddDeal(database, 3, board, deals[board + 10]);
    run();
    // 36 and 5 deals make 41: the first batch is filled to 40 across the change of section, and
    // the last deal goes alone.
    EXPECT_EQ(script.batches, (std::vector<size_t>{40, 1}));
    ASSERT_EQ(events.size(), 41u);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i], int16_t(i + 1));
    EXPECT_GE(yields, 41);
    EXPECT_EQ(rowCount(), 41);
}

} // namespace
} // namespace tally
