/*
 * Exercises the deal evaluator as a separately loaded library: one test runs a real evaluation
 * against a one-deal database and reads the stored result back, the other checks that a failed
 * load returns nothing and names what was missing in the error text.
 */
#include "platform/LibraryFactory.h"
#include "database/DealEvaluationLibrary.h"
#include "fixtures/DealFixture.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(DealprobeLibrary, EvaluatesThroughTheLoadedLibrary) {
    db::Database database = db::Database::create(tmtest::tempRoot() + "/deals.tsd");
    tmtest::CreateDealTables(database);
    const QStringList deals = tmtest::DealerFixtureDeals(tmtest::sourceDir());
    tmtest::AddDeal(database, 1, 1, deals[0]);

    QString error;
    std::unique_ptr<DealEvaluator> evaluator = CreateDealEvaluator(&error);
    ASSERT_TRUE(evaluator) << error.toStdString();
    int16_t count = 0;
    QString time;
    evaluator->EvaluateHands(database, count, time);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(database.lookup(R"(SELECT "NorthHcp" FROM "HandEvaluation")").toInt32(), 11);
}

TEST(DealprobeLibrary, MissingLibraryIsReported) {
    // The temporary folder holds no libdealprobe.so, so the load fails on the file itself.
    LibraryFactory::setLibraryFolder(tmtest::tempRoot());
    QString error;
    EXPECT_FALSE(CreateDealEvaluator(&error));
    EXPECT_TRUE(error.contains("libdealprobe.so")) << error.toStdString();
    EXPECT_FALSE(LibraryFactory::createObject("Nobody.Nothing", &error));
    EXPECT_TRUE(error.contains("Nobody.Nothing"));
}

} // namespace
} // namespace tally
