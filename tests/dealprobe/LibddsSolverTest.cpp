#include "dealprobe/LibddsSolver.h"
#include "database/DealEvaluationLibrary.h"
#include "dealprobe/BoardHands.h"
#include "dealprobe/CalculateDeal.h"
#include "dealprobe/LibddsGate.h"
#include "fixtures/DealFixture.h"
#include "platform/LongStep.h"
#include "support/TestHarness.h"

#include <QTimer>
#include <condition_variable>
#include <dds/dll.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tally {
namespace {

constexpr int32_t kAllRanks = 0x7FFC;

// The masks of a deal text through the program's own conversion of HandRecord texts.
DealHoldings masksThroughBoardHands(const QString& deal) {
    const QStringList holdings = tmtest::HoldingsOfDeal(deal);
    BoardHands hands;
    for (int i = 0; i < 16; ++i) {
        QString text = holdings[i];
        hands.AddSuit(i / 4, i % 4, text);
    }
    DealHoldings masks{};
    for (int i = 0; i < 16; ++i)
        masks[i] = hands.BinaryHands()[i / 4][i % 4];
    return masks;
}

TrickTable pbnTable(const QString& deal) {
    LibddsSolver::waitUntilSetUp(); // libdds called here without the solver
    ddTableDealPBN pbn{};
    const QByteArray text = deal.toLatin1();
    std::copy(text.begin(), text.end(), pbn.cards);
    ddTableResults results{};
    EXPECT_EQ(CalcDDtablePBN(pbn, &results), RETURN_NO_FAULT) << deal.toStdString();
    TrickTable table{};
    for (int strain = 0; strain < 5; ++strain)
        for (int seat = 0; seat < 4; ++seat)
            table[strain][seat] = results.resTable[strain][seat];
    return table;
}

std::vector<SolvedDeal> solveAll(LibddsSolver& solver, const std::vector<DealHoldings>& deals,
                                 int* yields = nullptr) {
    std::vector<SolvedDeal> results(deals.size());
    std::vector<size_t> order;
    solver.solveBatch(
        deals,
        [&](size_t index, const SolvedDeal& result) {
            order.push_back(index);
            results[index] = result;
        },
        [yields] {
            if (yields)
                ++*yields;
        });
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(order.size(), deals.size());
    return results;
}

class LibddsSolverTest : public ::testing::Test {
protected:
    void SetUp() override { deals = tmtest::DealerFixtureDeals(tmtest::sourceDir()); }
    QStringList deals;
    LibddsSolver solver;
};

TEST_F(LibddsSolverTest, BadDealsGetAFaultCodeAloneAndInsideABatch) {
    const DealHoldings good = tmtest::MasksOfDeal(deals[0]);
    DealHoldings short51 = good;
    short51[15] &= ~(1 << 2); // West's two of clubs gone
    DealHoldings duplicated = good;
    duplicated[4] |= good[0]; // East also holds North's spades
    DealHoldings bitZero = good;
    bitZero[0] |= 1;
    const DealHoldings empty{};
    struct Case {
        const char* name;
        DealHoldings deal;
    };
    const Case bad[] = {
        {"51 cards", short51}, {"a card twice", duplicated}, {"bit 0", bitZero}, {"empty", empty}};

    const TrickTable expected = solver.SolveDeal(good);
    ASSERT_EQ(solver.SolverResultCode(), kSolverSuccess);
    for (const Case& c : bad) {
        solver.SolveDeal(c.deal);
        EXPECT_NE(solver.SolverResultCode(), kSolverSuccess) << c.name;
        solver.SolveDeal(good); // a valid deal after a bad one still solves
        EXPECT_EQ(solver.SolverResultCode(), kSolverSuccess) << c.name;
    }

    std::vector<DealHoldings> batch{good};
    for (const Case& c : bad) {
        batch.push_back(c.deal);
        batch.push_back(good);
    }
    int yields = 0;
    const std::vector<SolvedDeal> results = solveAll(solver, batch, &yields);
    EXPECT_GT(yields, 0); // the caller's windows go on while libdds works
    for (size_t i = 0; i < batch.size(); ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(results[i].code, kSolverSuccess) << i;
            EXPECT_EQ(results[i].tricks, expected) << i;
        } else {
            EXPECT_NE(results[i].code, kSolverSuccess) << bad[i / 2].name;
        }
    }
}

// libdds reads and writes a batch's tables until its call ends: a yield that raises while it
// works does not let solveBatch return (and free them) before that. The solver thread is held
// behind a call of the test's own, so the batch's call cannot end before the test lets it.
TEST_F(LibddsSolverTest, AYieldThatRaisesReturnsOnlyAfterTheCallHasEnded) {
    std::promise<void> release;
    const CallThread::Call holder =
        LibddsGate::instance().submit([held = release.get_future().share()] {
            held.wait();
            return 0;
        });
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
    bool returned = false;
    bool heldWhenReleased = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return raised; });
        // A solveBatch that leaves its call running returns at once; one that waits for it
        // cannot return before the release.
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return returned; });
        heldWhenReleased = !returned;
        release.set_value();
    });

    const std::vector<DealHoldings> batch{tmtest::MasksOfDeal(deals[0])};
    EXPECT_THROW(solver.solveBatch(
                     batch, [](size_t, const SolvedDeal&) {},
                     [&] {
                         {
                             const std::lock_guard lock(mutex);
                             raised = true;
                         }
                         changed.notify_all();
                         throw std::runtime_error("the window's yield failed");
                     }),
                 std::runtime_error);
    {
        const std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    releaser.join();
    EXPECT_TRUE(heldWhenReleased) << "solveBatch returned while libdds still had its tables";
    EXPECT_EQ(holder.await(), 0);
}

// SolveDeal on the window's thread waits as the analysis's own wait: the window's events run,
// under the guard, while libdds works. The solver thread is held behind a call of the test's own
// until an event of the window's lets it go; a SolveDeal that blocked in place would run no
// event, and the watchdog then lets the call go after 10 s, so that the test fails, not hangs.
TEST_F(LibddsSolverTest, SolveDealOnTheWindowsThreadRunsTheWindowUnderTheGuard) {
    std::promise<void> release;
    std::once_flag released;
    const auto letGo = [&] { std::call_once(released, [&] { release.set_value(); }); };
    const CallThread::Call holder =
        LibddsGate::instance().submit([held = release.get_future().share()] {
            held.wait();
            return 0;
        });
    bool eventRan = false;
    bool stepUnderWay = false;
    bool ticksHeld = false;
    QTimer::singleShot(0, [&] {
        eventRan = true;
        stepUnderWay = LongStep::underWay();
        ticksHeld = LongStep::ticksHeld();
        letGo();
    });
    std::mutex mutex;
    std::condition_variable changed;
    bool solved = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return solved; });
        letGo();
    });

    const TrickTable table = solver.SolveDeal(tmtest::MasksOfDeal(
        "N:AKQJ.AKQ.AKQ.AKQ T98.JT98.JT9.JT9 765.765.8765.876 432.432.432.5432"));
    {
        const std::lock_guard lock(mutex);
        solved = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_TRUE(eventRan) << "SolveDeal held the window's thread until libdds was done";
    EXPECT_TRUE(stepUnderWay);
    EXPECT_TRUE(ticksHeld);
    EXPECT_FALSE(LongStep::underWay());
    EXPECT_EQ(holder.await(), 0);
    ASSERT_EQ(solver.SolverResultCode(), kSolverSuccess);
    EXPECT_EQ(table[4], (std::array<int32_t, 4>{13, 0, 13, 0}));
}

TEST_F(LibddsSolverTest, EvaluationCountsAShortDealWithoutARow) {
    db::Database database = db::Database::create(tmtest::tempRoot() + "/deals.tsd");
    tmtest::CreateDealTables(database);
    QStringList short51 = tmtest::HoldingsOfDeal(deals[1]);
    short51[0].chop(1); // North's lowest spade gone
    tmtest::AddDeal(database, 1, 1, deals[0]);
    tmtest::AddDeal(database, 1, 2, short51);
    tmtest::AddDeal(database, 1, 3, deals[2]);
    CalculateDeal evaluator;
    int16_t count = 0;
    QString time;
    evaluator.EvaluateHands(database, count, time);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(
        database.lookup(R"(SELECT COUNT(*) FROM "HandEvaluation" WHERE "Board"<>2)").toInt32(), 2);
    EXPECT_EQ(database.lookup(R"(SELECT COUNT(*) FROM "HandEvaluation" WHERE "Board"=2)").toInt32(),
              0);
}

TEST_F(LibddsSolverTest, TablesFollowFromTheCards) {
    // Each hand one whole suit: the side holding the trump suit takes every trick, notrump
    // goes to the side on lead.
    DealHoldings suits{};
    for (int seat = 0; seat < 4; ++seat)
        suits[seat * 4 + seat] = kAllRanks;
    const TrickTable bySuit = solver.SolveDeal(suits);
    ASSERT_EQ(solver.SolverResultCode(), kSolverSuccess);
    for (int strain = 0; strain < 5; ++strain) {
        for (int seat = 0; seat < 4; ++seat) {
            const int expected = strain == 4 ? 0 : (strain % 2 == seat % 2 ? 13 : 0);
            EXPECT_EQ(bySuit[strain][seat], expected) << strain << "," << seat;
        }
    }

    // North holds AKQJ of spades and AKQ of the others: 13 tricks for North-South in notrump.
    const DealHoldings tops = tmtest::MasksOfDeal(
        "N:AKQJ.AKQ.AKQ.AKQ T98.JT98.JT9.JT9 765.765.8765.876 432.432.432.5432");
    const TrickTable topTable = solver.SolveDeal(tops);
    ASSERT_EQ(solver.SolverResultCode(), kSolverSuccess);
    EXPECT_EQ(topTable[4], (std::array<int32_t, 4>{13, 0, 13, 0}));

    // North holds every spade: 13 tricks for North-South in spades.
    const DealHoldings spades = tmtest::MasksOfDeal(
        "N:AKQJT98765432... .AKQJT98.765.432 .76543.AKQJ.AKQJ .2.T98432.T98765");
    const TrickTable spadeTable = solver.SolveDeal(spades);
    ASSERT_EQ(solver.SolverResultCode(), kSolverSuccess);
    EXPECT_EQ(spadeTable[0], (std::array<int32_t, 4>{13, 0, 13, 0}));
}

TEST_F(LibddsSolverTest, FixtureDealsMatchLibddsOwnReadingOfTheDealText) {
    std::vector<DealHoldings> batch;
    std::vector<TrickTable> expected;
    for (int i = 0; i < 8; ++i) {
        batch.push_back(masksThroughBoardHands(deals[i]));
        expected.push_back(pbnTable(deals[i]));
    }
    const std::vector<SolvedDeal> results = solveAll(solver, batch);
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(results[i].code, kSolverSuccess) << i;
        EXPECT_EQ(results[i].tricks, expected[i]) << deals[int(i)].toStdString();
        EXPECT_EQ(solver.SolveDeal(batch[i]), expected[i]) << i;
    }
}

// libdds takes one call at a time in a process. Here three solve at once: this program's
// solver deal by deal and in a batch, each on a thread of its own, and the evaluation module it
// loads, which has its own copy of the solver's code. Every table is libdds's own.
TEST_F(LibddsSolverTest, SolversOnSeveralThreadsAndInTheModuleGetLibddsOwnTables) {
    constexpr int kDeals = 8;
    constexpr int kRounds = 3;
    std::vector<DealHoldings> batch;
    std::vector<TrickTable> expected;
    db::Database database = db::Database::create(tmtest::tempRoot() + "/deals.tsd");
    tmtest::CreateDealTables(database);
    for (int i = 0; i < kDeals; ++i) {
        batch.push_back(masksThroughBoardHands(deals[i]));
        expected.push_back(pbnTable(deals[i]));
        tmtest::AddDeal(database, 1, int16_t(i + 1), deals[i]);
    }
    QString error;
    const std::unique_ptr<DealEvaluator> module = CreateDealEvaluator(&error);
    ASSERT_TRUE(module) << error.toStdString();

    std::thread oneByOne([&] {
        LibddsSolver own;
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < kDeals; ++i)
                EXPECT_EQ(own.SolveDeal(batch[size_t(i)]), expected[size_t(i)]) << i;
    });
    std::thread batches([&] {
        LibddsSolver own;
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<SolvedDeal> results = solveAll(own, batch);
            for (size_t i = 0; i < batch.size(); ++i)
                EXPECT_EQ(results[i].tricks, expected[i]) << i;
        }
    });
    int16_t count = 0;
    QString time;
    module->EvaluateHands(database, count, time);
    oneByOne.join();
    batches.join();

    EXPECT_EQ(count, kDeals);
    const char* const seats[] = {"North", "East", "South", "West"};
    const char* const strains[] = {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump"};
    for (int i = 0; i < kDeals; ++i)
        for (int strain = 0; strain < 5; ++strain)
            for (int seat = 0; seat < 4; ++seat)
                EXPECT_EQ(database
                              .lookup(QStringLiteral(R"(SELECT "%1%2" FROM "HandEvaluation"
                                                        WHERE "Board"=?)")
                                          .arg(seats[seat], strains[strain]),
                                      {i + 1})
                              .toInt32(),
                          expected[size_t(i)][size_t(strain)][size_t(seat)])
                    << "board " << i + 1 << " " << seats[seat] << " " << strains[strain];
}

} // namespace
} // namespace tally
