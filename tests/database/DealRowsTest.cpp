/*
 * Checks the helpers that build column names for the deal and analysis tables, and the readers
 * that open one board's row. The names are compared with the columns of an upgraded session
 * database, so helper and schema cannot drift apart unnoticed. The readers are then tried on rows
 * whose contents tell which section and board they belong to.
 */
#include "database/DealRows.h"

#include "SessionDatabaseFixture.h"
#include "database/SessionSchema.h"

namespace tally {
namespace {

using tmtest::SessionBuilder;

// Keeps the order of the table definition, so the comparisons below also fail when columns are
// merely rearranged.
QStringList fieldNames(db::Database& db, const QString& table) {
    QStringList names;
    for (const db::FieldDef& field : db.tableDef(table).fields)
        names.append(field.name);
    return names;
}

class DealRows : public tmtest::SessionDatabaseTest {};

TEST_F(DealRows, ColumnNamesAreThoseOfTheStoredTables) {
    db::Database& db = useSession(SessionBuilder().mitchell(3));
    UpgradeSessionDatabase();
    const QStringList holdings = {"NorthSpades", "NorthHearts", "NorthDiamonds", "NorthClubs",
                                  "EastSpades",  "EastHearts",  "EastDiamonds",  "EastClubs",
                                  "SouthSpades", "SouthHearts", "SouthDiamonds", "SouthClubs",
                                  "WestSpades",  "WestHearts",  "WestDiamonds",  "WestClubs"};
    EXPECT_EQ(HoldingFields(), holdings);
    EXPECT_EQ(fieldNames(db, "HandRecord"), QStringList({"Section", "Board"}) + holdings);
    EXPECT_EQ(
        fieldNames(db, "HandEvaluation"),
        QStringList({"Section",    "Board",        "NorthSpades", "NorthHearts", "NorthDiamonds",
                     "NorthClubs", "NorthNotrump", "EastSpades",  "EastHearts",  "EastDiamonds",
                     "EastClubs",  "EastNotrump",  "SouthSpades", "SouthHearts", "SouthDiamonds",
                     "SouthClubs", "SouthNotrump", "WestSpades",  "WestHearts",  "WestDiamonds",
                     "WestClubs",  "WestNotrump",  "NorthHcp",    "EastHcp",     "SouthHcp",
                     "WestHcp"}));
    // Seats count from 0 as North, East, South, West, and suits from 0 as spades, hearts,
    // diamonds, clubs; trick fields add notrump as 4.
    EXPECT_EQ(HoldingField(2, 3), "SouthClubs");
    EXPECT_EQ(TrickField(3, 4), "WestNotrump");
    EXPECT_EQ(PointsField(1), "EastHcp");
}

TEST_F(DealRows, ReadersOpenTheRowOfTheSectionAndBoardOnly) {
    db::Database& db = useSession(SessionBuilder().mitchell(3).mitchell(3));
    UpgradeSessionDatabase();
    // Board 2 of section 2 is left out on purpose: its section and its board both occur, but never
    // together.
    for (const auto& [section, board] : {std::pair{1, 1}, {1, 2}, {2, 1}}) {
        const QString mark = QStringLiteral("%1/%2").arg(section).arg(board);
        db.execute(
            R"(INSERT INTO "HandRecord" ("Section", "Board", "NorthSpades") VALUES (?, ?, ?))",
            {section, board, mark});
        // The stored number encodes the key: section 2, board 1 gives 2 x 10 + 1 = 21.
        db.execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board", "WestNotrump")
                      VALUES (?, ?, ?))",
                   {section, board, section * 10 + board});
    }
    db::Recordset deal = OpenDealRow(db, 1, 2);
    ASSERT_FALSE(deal.eof());
    EXPECT_EQ(deal[HoldingField(0, 0)].toText(), "1/2");
    // Reaching the end after one step proves that no other board's row came along.
    deal.moveNext();
    EXPECT_TRUE(deal.eof());
    db::Recordset analysis = OpenAnalysisRow(db, 2, 1);
    ASSERT_FALSE(analysis.eof());
    EXPECT_EQ(analysis[TrickField(3, 4)].toInt32(), 21);
    EXPECT_TRUE(OpenDealRow(db, 2, 2).eof());
    EXPECT_TRUE(OpenAnalysisRow(db, 3, 1).eof());
}

} // namespace
} // namespace tally
