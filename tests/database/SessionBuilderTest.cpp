// The fixture builder itself: the movements must be playable, and the file as the scoring
// program writes it.

#include "fixtures/SessionBuilder.h"

#include "platform/db/Database.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace tally::db;
using tmtest::RoundRow;

namespace {

// Every pair meets another pair at most once and plays a board at most once; no board is at two
// tables in a round; every pair plays every round.
void expectPlayable(const std::vector<RoundRow>& rows, int pairsPerDirection, bool mitchell) {
    std::set<std::pair<int, int>> meetings;
    std::set<std::pair<int, int>> playedBoards;
    std::map<int, std::set<int>> boardsInRound;
    std::map<int, int> seatedInRound;
    for (const RoundRow& row : rows) {
        const int ns = row.nsPair;
        // In a Mitchell both directions number their pairs from 1, so East-West pair 1 becomes 101
        // to keep it apart from North-South pair 1. In a Howell a number means the same pair in
        // either seat.
        const int ew = mitchell ? row.ewPair + 100 : row.ewPair;
        // The smaller number goes first, so 3 against 5 and 5 against 3 count as the same meeting
        // even when the pairs have changed direction.
        EXPECT_TRUE(meetings.insert({std::min(ns, ew), std::max(ns, ew)}).second)
            << ns << " meets " << ew << " twice";
        for (int board = row.lowBoard; board <= row.highBoard; ++board) {
            EXPECT_TRUE(playedBoards.insert({ns, board}).second) << ns << " replays " << board;
            EXPECT_TRUE(playedBoards.insert({ew, board}).second) << ew << " replays " << board;
            EXPECT_TRUE(boardsInRound[row.round].insert(board).second)
                << "board " << board << " twice in round " << row.round;
        }
        // Each row is one table in one round and seats two pairs.
        seatedInRound[row.round] += 2;
    }
    // Seven tables must seat 14 pairs in every round. A round missing altogether does not show up
    // here; the callers' row counts catch that.
    for (const auto& [round, seated] : seatedInRound)
        EXPECT_EQ(seated, 2 * pairsPerDirection) << "round " << round;
}

} // namespace

TEST(Movements, MitchellAndHowellArePlayable) {
    for (int tables : {1, 3, 4, 7, 8, 13}) {
        SCOPED_TRACE(tables);
        const auto rows = tmtest::MitchellMovement(tables, 2);
        // With an even number of tables the movement is one round shorter, because a full set
        // would bring pairs back to boards they have played. So 7 tables give 7 x 7 = 49 rows, and
        // 8 tables give 8 x 7 = 56.
        EXPECT_EQ(int(rows.size()), tables * (tables % 2 ? tables : tables - 1));
        expectPlayable(rows, tables, true);
    }
    for (int tables : {1, 4, 6, 7, 10}) {
        SCOPED_TRACE(tables);
        const auto rows = tmtest::HowellMovement(tables, 3);
        // Twice as many pairs as tables, each meeting all the others, takes one round fewer than
        // there are pairs: 4 tables have 8 pairs, 7 rounds and 28 rows.
        EXPECT_EQ(int(rows.size()), tables * (2 * tables - 1));
        expectPlayable(rows, tables, false);
    }
    // Requests that cannot be met throw instead of returning a faulty movement: a Howell for three
    // tables, and a third argument of 4 for a four-table Mitchell, which has 3 rounds above.
    EXPECT_THROW(tmtest::HowellMovement(3, 2), std::invalid_argument);
    EXPECT_THROW(tmtest::MitchellMovement(4, 2, 4), std::invalid_argument);
}

TEST(SessionBuilder, WritesTheScoringProgramsTablesAndRows) {
    // Letter, missing pair and serving computer apply to the section added just before them, here
    // the Howell. The order of the calls therefore matters: section A keeps its letter and a
    // missing pair of 0.
    const QString file = tmtest::SessionBuilder()
                             .mitchell(3, 2)
                             .howell(4, 3)
                             .letter("C")
                             .missingPair(8)
                             .servedBy(2)
                             .playerNumbers()
                             .client("DIRECTOR")
                             .property("Session", 10, "Tuesday")
                             .build();
    Database db = Database::open(file);
    // Settings and IntermediateData are absent because this builder did not ask for them.
    EXPECT_EQ(db.tableNames(),
              QStringList({"BiddingData", "Clients", "MSysDbProperties", "PlayData",
                           "PlayerNumbers", "ReceivedData", "RoundData", "Section", "Tables"}));
    // The fields this system adds are left to the schema upgrade.
    EXPECT_FALSE(db.tableDef("Tables").field("Group"));
    EXPECT_FALSE(db.tableDef("ReceivedData").field("Processed1"));
    EXPECT_FALSE(db.tableDef("Tables").field("UpdateFromRound"));
    EXPECT_EQ(db.tableDef("ReceivedData").field("NS/EW")->size, 2);

    EXPECT_EQ(
        db.lookup(R"(SELECT group_concat("Letter" || "MissingPair") FROM "Section")").toText(),
        "A0,C8");
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Tables" WHERE "Section"=2 AND "ComputerID"=2)")
                  .toInt32(),
              4);
    // Four Howell tables over 7 rounds make 28 rows.
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "RoundData" WHERE "Section"=2)").toInt32(), 28);
    // Seven sets of 3 boards end at board 21.
    EXPECT_EQ(db.lookup(R"(SELECT max("HighBoard") FROM "RoundData" WHERE "Section"=2)").toInt32(),
              21);
    EXPECT_EQ(db.lookup(R"(SELECT "Number" FROM "PlayerNumbers" WHERE "Section"=2 AND "Table"=3
                           AND "Direction"='S')")
                  .toText(),
              "200033");
    EXPECT_EQ(db.lookup(R"(SELECT "Computer" FROM "Clients" WHERE "ID"=1)").toText(), "DIRECTOR");
    EXPECT_EQ(db.property("Session")->value.toString(), "Tuesday");
}

TEST(SessionBuilder, WritesTheOptionalTablesAndFieldsOnRequest) {
    // Each settings() call adds one row, the first with two values of its own, the second with
    // defaults only. settingsWithout() then leaves out whole columns, as in a file that lacks
    // those fields.
    const QString file = tmtest::SessionBuilder()
                             .mitchell(3)
                             .settings(1, {{"ShowResults", false}, {"TM2PINcode", 42}})
                             .settings(0)
                             .settingsWithout({"Section", "TM2RecordPlay"})
                             .intermediateData()
                             .updateFromRound()
                             .clientOptions()
                             .client("PC1", true)
                             .build(tmtest::tempRoot() + "/older.tsd");
    Database db = Database::open(file);
    const TableDef settings = db.tableDef("Settings");
    EXPECT_FALSE(settings.field("Section"));
    EXPECT_FALSE(settings.field("TM2RecordPlay"));
    EXPECT_EQ(settings.field("ShowResults")->type, FieldType::Boolean);
    Recordset rows = db.openForwardOnly("Settings");
    EXPECT_FALSE(rows["ShowResults"].toBool());
    EXPECT_EQ(rows["TM2PINcode"].toInt32(), 42);
    // Not among the values given to settings(), so this is the builder's default.
    EXPECT_EQ(rows["VerificationTime"].toInt32(), 2);
    rows.moveNext();
    // The raw value is compared because toBool() would accept any non-zero number; Jet stores true
    // as -1.
    EXPECT_EQ(rows["ShowResults"].variant().toInt(), -1);

    EXPECT_TRUE(db.hasTable("IntermediateData"));
    EXPECT_TRUE(db.tableDef("Tables").field("UpdateFromRound"));
    EXPECT_TRUE(db.lookup(R"(SELECT "UseTSDSettings" FROM "Clients")").toBool());
    // A value for a field that Settings does not have is refused, so a misspelt name in a test
    // cannot pass unnoticed.
    EXPECT_THROW(tmtest::SessionBuilder()
                     .mitchell(3)
                     .settings(1, {{"Nope", 1}})
                     .build(tmtest::tempRoot() + "/bad.tsd"),
                 std::invalid_argument);
}
