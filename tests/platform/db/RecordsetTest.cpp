// The three kinds of recordset and what the program does with them.

#include "DbTestSupport.h"

#include <gtest/gtest.h>

using namespace tally::db;
namespace ErrorNumber = tally::ErrorNumber;
using dbtest::errorOf;

namespace {

// Runs forward-only, dynaset and table recordsets over the same five rows, whose names fall from
// item5 to item1 while ID and Qty rise, so stored order and name order are opposite and a mix-up
// shows at once. Failures are checked by number through errorOf, which gives 0 when nothing is
// raised. Within a test the cursor carries over from one check to the next, so moving a line
// shifts what later ones expect. A second connection to the same default path shows which kinds
// see outside changes.
Database fiveItems() {
    Database db = dbtest::itemsDatabase();
    for (int i = 1; i <= 5; ++i)
        dbtest::addItem(db, QStringLiteral("item%1").arg(6 - i), i * 10);
    return db;
}

// Reads from the current row on and leaves the recordset at eof, so a forward-only one can be
// listed once.
QStringList names(Recordset& rs) {
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out.append(rs["name"].toText());
    return out;
}

} // namespace

TEST(Recordsets, MoveBetweenBofAndEof) {
    Database db = fiveItems();
    // No Qty is above 50, so the set is empty: both ends are true at once, and moving or reading
    // raises an error rather than giving a null.
    Recordset empty = db.openDynaset(R"(SELECT * FROM "Items" WHERE "Qty">?)", {100});
    EXPECT_TRUE(empty.bof() && empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(errorOf([&] { empty.moveFirst(); }), ErrorNumber::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { empty["Name"]; }), ErrorNumber::NoCurrentRecord);

    Recordset rs = db.openDynaset(R"(SELECT * FROM "Items" ORDER BY "Qty")");
    EXPECT_FALSE(rs.bof());
    EXPECT_EQ(rs["NAME"].toText(), "item5");
    EXPECT_EQ(rs.recordCount(), 5);
    // Stepping back from the first row reaches a place before it. A second step fails, and
    // moveNext returns to the first row, not the second.
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_FALSE(rs.eof());
    EXPECT_EQ(errorOf([&] { rs.movePrevious(); }), ErrorNumber::NoCurrentRecord);
    rs.moveNext();
    EXPECT_EQ(rs["Qty"].toInt16(), 10);
    rs.moveLast();
    EXPECT_EQ(rs["Qty"].toInt16(), 50);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(errorOf([&] { rs.moveNext(); }), ErrorNumber::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs["Missing"]; }), ErrorNumber::ItemNotFound);
    // The cursor is past the last row, yet the error is ReadOnly and not NoCurrentRecord: a
    // dynaset over a SELECT refuses the edit wherever it stands.
    EXPECT_EQ(errorOf([&] { rs.edit(); }), ErrorNumber::ReadOnly);
}

TEST(Recordsets, ForwardOnlyReadsOnceAndCountsWhatItRead) {
    Database db = fiveItems();
    Recordset rs = db.openForwardOnly(R"(SELECT "Name" FROM "Items" ORDER BY "Name")");
    // The count is of rows fetched so far: 1 after opening, 5 once moveLast has read to the end.
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_NO_THROW(rs.moveFirst()); // still on the first row
    rs.moveNext();
    EXPECT_EQ(errorOf([&] { rs.moveFirst(); }), ErrorNumber::NotSupported);
    EXPECT_EQ(errorOf([&] { rs.movePrevious(); }), ErrorNumber::NotSupported);
    rs.moveLast();
    EXPECT_EQ(rs["Name"].toText(), "item5");
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_EQ(errorOf([&] { rs.addNew(); }), ErrorNumber::ReadOnly);

    Recordset byName = db.openForwardOnly("Items");
    EXPECT_EQ(names(byName), QStringList({"item5", "item4", "item3", "item2", "item1"}));
}

TEST(Recordsets, DynasetFindsSeeRowsAddedThroughTheSameRecordset) {
    Database db = fiveItems();
    Recordset rs = db.openDynaset(TableRows{"Items", R"("Qty">=?)", {30}, R"("Qty" DESC)"});
    EXPECT_EQ(rs.recordCount(), 3);
    // Qty 5 fails the filter of at least 30, but the row still joins: the filter picks rows at
    // opening and is not applied to those added here.
    rs.addNew();
    rs.set("Name", "Added");
    rs.set("Qty", 5);
    rs.update();
    EXPECT_EQ(rs["Name"].toText(), "item1"); // the current row stays where it was
    EXPECT_EQ(rs.recordCount(), 4);
    ASSERT_TRUE(rs.findFirst(fieldEquals("name", "ADDED")));
    EXPECT_EQ(rs["Qty"].toInt32(), 5);
    EXPECT_EQ(rs.bookmark(), *rs.lastModified());

    // Rows another connection adds are not in the dynaset.
    Database other = Database::open(dbtest::path());
    // Qty 99 meets the filter, so it is the time of its arrival that keeps this row out, not its
    // value.
    dbtest::addItem(other, "Outside", 99);
    EXPECT_FALSE(rs.findFirst(fieldEquals("Name", "Outside")));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(rs["Name"].toText(), "Added"); // no match leaves the current row

    const auto qtyAtLeast30 = [](const Record& r) { return r["Qty"].toInt32() >= 30; };
    // The search starts from the top although Added is current. Matches come as 50, 40, 30, so the
    // third findNext below has none left.
    ASSERT_TRUE(rs.findFirst(qtyAtLeast30));
    EXPECT_EQ(rs["Qty"].toInt32(), 50);
    ASSERT_TRUE(rs.findNext(qtyAtLeast30));
    ASSERT_TRUE(rs.findNext(qtyAtLeast30));
    EXPECT_EQ(rs["Qty"].toInt32(), 30);
    EXPECT_FALSE(rs.findNext(qtyAtLeast30));
    ASSERT_TRUE(rs.findLast(qtyAtLeast30));
    ASSERT_TRUE(rs.findPrevious(qtyAtLeast30));
    EXPECT_EQ(rs["Qty"].toInt32(), 40);

    // A dynaset over a query finds too, but is read-only.
    Recordset query = db.openDynaset(R"(SELECT "Name", "Qty" * 2 AS "Double" FROM "Items")");
    ASSERT_TRUE(query.findFirst(fieldEquals("Double", 60)));
    EXPECT_EQ(query["Name"].toText(), "item3");
    EXPECT_EQ(errorOf([&] { query.addNew(); }), ErrorNumber::ReadOnly);
    EXPECT_EQ(errorOf([&] { db.openTable("Items").findFirst(qtyAtLeast30); }),
              ErrorNumber::NotSupported);
}

TEST(Recordsets, EditUpdateCancelAndDelete) {
    Database db = fiveItems();
    Recordset rs = db.openDynaset("Items");
    EXPECT_EQ(errorOf([&] { rs.set("Qty", 1); }), ErrorNumber::UpdateWithoutEdit);
    EXPECT_EQ(errorOf([&] { rs.update(); }), ErrorNumber::UpdateWithoutEdit);
    rs.edit();
    rs.set("Qty", 11);
    EXPECT_EQ(rs["Qty"].toInt32(), 11); // the value being written
    rs.cancelUpdate();
    EXPECT_EQ(rs["Qty"].toInt32(), 10);
    rs.edit();
    rs.set("Qty", 12);
    rs.update();
    EXPECT_EQ(db.lookup(R"(SELECT "Qty" FROM "Items" WHERE "ID"=1)").toInt32(), 12);

    // Deleting item4 leaves the cursor on its emptied place, so reading fails until moveNext goes
    // on to item3.
    rs.moveNext();
    rs.deleteRecord();
    EXPECT_EQ(errorOf([&] { rs["Name"]; }), ErrorNumber::RecordDeleted);
    rs.moveNext();
    EXPECT_EQ(rs["Name"].toText(), "item3");
    EXPECT_EQ(rs.recordCount(), 4);

    // A row deleted by another connection reads as deleted.
    Database other = Database::open(dbtest::path());
    other.execute(R"(DELETE FROM "Items" WHERE "Name"=?)", {"item2"});
    rs.moveNext();
    EXPECT_EQ(errorOf([&] { rs["Name"]; }), ErrorNumber::RecordDeleted);
}

TEST(Recordsets, TableSeeksOnANamedIndexAndSeesEveryRow) {
    Database db = fiveItems();
    db.createIndex("Items", {"QtyName", {"Qty", "Name"}});
    Recordset rs = db.openTable("Items");
    EXPECT_EQ(rs["Name"].toText(), "item5"); // stored order
    EXPECT_EQ(errorOf([&] { rs.seek(SeekOp::Equal, {"x"}); }), ErrorNumber::NoCurrentIndex);
    EXPECT_EQ(errorOf([&] { rs.setIndex("Nope"); }), ErrorNumber::ItemNotFound);

    rs.setIndex("nameindex");
    EXPECT_EQ(rs["Name"].toText(), "item1"); // index order
    EXPECT_TRUE(rs.seek(SeekOp::Equal, {"ITEM3"}));
    EXPECT_EQ(rs["Qty"].toInt32(), 30);
    rs.moveNext();
    EXPECT_EQ(rs["Name"].toText(), "item4");
    EXPECT_FALSE(rs.seek(SeekOp::Equal, {"item9"}));
    EXPECT_TRUE(rs.noMatch());

    rs.setIndex("QtyName");
    // A key may give just the leading fields of the index. Less than {30} therefore passes over
    // the whole group with Qty 30 and lands on 20, while {30, "item3"} names one exact entry.
    EXPECT_TRUE(rs.seek(SeekOp::GreaterOrEqual, {25}));
    EXPECT_EQ(rs["Qty"].toInt32(), 30);
    EXPECT_TRUE(rs.seek(SeekOp::Greater, {30, "item3"}));
    EXPECT_EQ(rs["Qty"].toInt32(), 40);
    EXPECT_TRUE(rs.seek(SeekOp::Less, {30}));
    EXPECT_EQ(rs["Qty"].toInt32(), 20);
    EXPECT_TRUE(rs.seek(SeekOp::LessOrEqual, {30, "item3"}));
    EXPECT_EQ(rs["Qty"].toInt32(), 30);

    // Rows added by anybody are found, and a row added through the table takes its index place.
    Database other = Database::open(dbtest::path());
    dbtest::addItem(other, "outside", 25);
    EXPECT_TRUE(rs.seek(SeekOp::Equal, {25}));
    EXPECT_EQ(rs["Name"].toText(), "outside");
    // The add leaves the cursor on outside. In index order 26 falls between 25 and 30, so the next
    // row is the new one, and the count is 5 + 1 + 1.
    rs.addNew();
    rs.set("Name", "mine");
    rs.set("Qty", 26);
    rs.update();
    EXPECT_EQ(rs["Name"].toText(), "outside");
    rs.moveNext();
    EXPECT_EQ(rs["Name"].toText(), "mine");
    EXPECT_EQ(rs.recordCount(), 7);
    rs.setBookmark(*rs.lastModified());
    EXPECT_EQ(rs["Qty"].toInt32(), 26);
}

TEST(Recordsets, RowDigestTellsApartWhatAViewShowsDifferently) {
    tally::db::Database db = dbtest::itemsDatabase();
    // The arguments go into the SQL as literals, so that 1, '1', 1.0 and NULL each reach the
    // function with their own SQLite type.
    const auto digest = [&](const char* arguments) {
        tally::db::Recordset row = db.openForwardOnly(
            QStringLiteral("SELECT row_digest(%1) AS D").arg(QLatin1String(arguments)));
        return row["D"].variant().toLongLong();
    };
    EXPECT_EQ(digest("'4 S', 1, NULL"), digest("'4 S', 1, NULL"));
    // Type, field boundaries and position must all count: 'ab', 'c' and 'a', 'bc' join to the same
    // text, and NULL, 1 holds the same values as 1, NULL.
    const char* const differing[][2] = {
        {"'4 S'", "'4 H'"},         {"1", "'1'"},          {"NULL", "''"}, {"1", "1.0"},
        {"'ab', 'c'", "'a', 'bc'"}, {"NULL, 1", "1, NULL"}};
    for (const auto& pair : differing)
        EXPECT_NE(digest(pair[0]), digest(pair[1])) << pair[0] << " / " << pair[1];
}
