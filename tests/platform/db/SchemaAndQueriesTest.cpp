// Table, field and index definitions, and saved queries.

#include "DbTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace tally::db;
namespace ErrorNumber = tally::ErrorNumber;
using dbtest::errorOf;

// Checks that table definitions and saved queries read back as they were made, and that the rules
// they set still hold after the table is changed. The table tests alter a small Items table and
// then try rows that break a length or a unique index. The query tests build on a Results log: one
// saved query picks the highest ID for each table and round, a crosstab counts those, and a third
// reads the crosstab. Second connections to the same file show what is stored there and what
// belongs to one connection.
TEST(TableDefs, ReadBackWhatWasCreated) {
    Database db = dbtest::itemsDatabase();
    db.createTable({"Kinds",
                    {FieldDef::integer("Section"), FieldDef::text("Code", 13).withDefault(""),
                     FieldDef::boolean("Flag").withDefault(true), FieldDef::memo("Notes"),
                     FieldDef::of("Ratio", FieldType::Double).withDefault(0.5),
                     FieldDef::longInt("Count").withDefault(7)},
                    {{"Pair", {"Section", "Code"}, true, true}}});
    // Table names are compared without regard to case, so kinds collides with Kinds even though
    // its fields differ.
    EXPECT_EQ(errorOf([&] {
                  db.createTable({"kinds", {FieldDef::integer("X")}, {}});
              }),
              ErrorNumber::TableExists);

    // The lookup ignores case too, but the definition carries the name as it was created.
    const TableDef kinds = db.tableDef("KINDS");
    EXPECT_EQ(kinds.name, "Kinds");
    // This has to stop the test on a mismatch, since the loop below uses the same position in the
    // expected array, which has six entries.
    ASSERT_EQ(kinds.fields.size(), 6u);
    const struct {
        const char* name;
        FieldType type;
        int size;
        QVariant defaultValue;
    } expected[] = {
        {"Section", FieldType::Integer, 0, {}}, {"Code", FieldType::Text, 13, QString("")},
        {"Flag", FieldType::Boolean, 0, -1},    {"Notes", FieldType::Memo, 0, {}},
        {"Ratio", FieldType::Double, 0, 0.5},   {"Count", FieldType::Long, 0, 7},
    };
    for (size_t i = 0; i < kinds.fields.size(); ++i) {
        const FieldDef& field = kinds.fields[i];
        EXPECT_EQ(field.name, expected[i].name);
        EXPECT_EQ(field.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(field.size, expected[i].size) << expected[i].name;
        // Defaults are compared as text, so 0.5 and 7 match whatever numeric type the variant
        // holds.
        EXPECT_EQ(field.defaultValue.toString(), expected[i].defaultValue.toString())
            << expected[i].name;
    }
    ASSERT_TRUE(kinds.index("pair"));
    EXPECT_EQ(kinds.index("pair")->fields, QStringList({"Section", "Code"}));
    EXPECT_TRUE(kinds.index("pair")->unique);
    EXPECT_TRUE(db.tableDef("Items").field("id")->autoIncrement);

    EXPECT_TRUE(db.hasTable("kinds"));
    EXPECT_EQ(db.tableNames(), QStringList({"Items", "Kinds"}));
    db.deleteTable("Kinds");
    // The two lookups differ on a missing table: findTableDef gives an empty result, tableDef
    // raises ItemNotFound.
    EXPECT_FALSE(db.findTableDef("Kinds"));
    EXPECT_EQ(errorOf([&] { db.deleteTable("Kinds"); }), ErrorNumber::ItemNotFound);
    EXPECT_EQ(errorOf([&] { db.tableDef("Kinds"); }), ErrorNumber::ItemNotFound);
}

TEST(TableDefs, AppendFieldAtTheEndOrInFrontKeepingRowsAndIndexes) {
    Database db = dbtest::itemsDatabase();
    // The rows are needed for the checks below: an UPDATE of an empty table touches nothing, so
    // the length rule would have nothing to refuse.
    dbtest::addItem(db, "a", 1);
    dbtest::addItem(db, "b", 2);
    db.appendField("Items", FieldDef::text("Remark", 4).withDefault("-"));
    EXPECT_EQ(errorOf([&] { db.appendField("Items", FieldDef::integer("remark")); }),
              ErrorNumber::FieldDefinedTwice);
    EXPECT_EQ(errorOf([&] { db.execute(R"(UPDATE "Items" SET "Remark"='12345')"); }),
              ErrorNumber::FieldTooSmall);

    // Position 0 puts the field before ID. SQLite can add a column only at the end, so this takes
    // a rebuild of the table, and names, order, indexes, AutoNumber and rows have to come through
    // it.
    db.appendField("Items", FieldDef::integer("Section").withDefault(0), 0);
    const TableDef items = db.tableDef("Items");
    QStringList order;
    for (const FieldDef& field : items.fields)
        order.append(field.name);
    EXPECT_EQ(order, QStringList({"Section", "ID", "Name", "Qty", "Done", "Stamp", "Remark"}));
    EXPECT_TRUE(items.index("NameIndex"));
    EXPECT_TRUE(items.field("ID")->autoIncrement);
    // In SQL, joining with a NULL gives NULL, which group_concat skips. Getting 0a- and 0b- back
    // therefore shows that both old rows received the defaults 0 and "-".
    EXPECT_EQ(
        db.lookup(R"(SELECT group_concat("Section" || "Name" || "Remark") FROM "Items")").toText(),
        "0a-,0b-");
    // The rules of the rebuilt table still hold: length, case, unique index.
    EXPECT_EQ(errorOf([&] { db.execute(R"(UPDATE "Items" SET "Remark"='12345')"); }),
              ErrorNumber::FieldTooSmall);
    // The name a is already there, and the unique index takes A as the same key.
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "A", 3); }), ErrorNumber::DuplicateKey);
}

TEST(TableDefs, WidenTextFieldKeepsRowsIndexesAndTheAutoNumber) {
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "a", 1);
    dbtest::addItem(db, "b", 2);
    // Removing the row with the highest ID is what tests the AutoNumber: with b still there,
    // counting on from the largest ID would also give 3.
    db.execute(R"(DELETE FROM "Items" WHERE "Name"='b')");
    // The text has 11 characters against a limit of 10. The refused insert uses up no number, as
    // the same row gets ID 3 further down.
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "twelve chrs", 3); }), ErrorNumber::FieldTooSmall);

    db.widenTextField("items", "NAME", 40);
    const TableDef items = db.tableDef("Items");
    EXPECT_EQ(items.field("Name")->size, 40);
    EXPECT_TRUE(items.index("NameIndex"));
    dbtest::addItem(db, "twelve chrs", 3);
    EXPECT_EQ(db.lookup(R"(SELECT max("ID") FROM "Items")").toInt32(), 3); // 2 is not given again
    // Matching a by 'A' shows that the widened column still compares without regard to case.
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items" WHERE "Name"='A')").toInt32(), 1);
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "A", 4); }), ErrorNumber::DuplicateKey);
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, QString(41, u'x'), 5); }),
              ErrorNumber::FieldTooSmall);

    // The field now holds 40 characters, so 20 would narrow it. Narrowing and a field that is not
    // text give the same error, a missing field another.
    EXPECT_EQ(errorOf([&] { db.widenTextField("Items", "Name", 20); }), ErrorNumber::NotSupported);
    EXPECT_EQ(errorOf([&] { db.widenTextField("Items", "Qty", 20); }), ErrorNumber::NotSupported);
    EXPECT_EQ(errorOf([&] { db.widenTextField("Items", "Missing", 20); }),
              ErrorNumber::ItemNotFound);
}

namespace {

// A small result log like the session database's, with the queries built on it.
Database resultsDatabase() {
    Database db = Database::create(dbtest::path());
    db.createTable(
        {"Results",
         {FieldDef::autoNumber("ID"), FieldDef::integer("Section"), FieldDef::integer("Table"),
          FieldDef::integer("Round"), FieldDef::text("NS/EW", 2), FieldDef::boolean("Erased")},
         {}});
    return db;
}

void addResult(Database& db, int table, int round, bool erased = false) {
    // Section and side are the same in each row, so results differ by table, round and erasure
    // alone. IDs follow the order of the calls, which the MaxID checks rely on.
    db.execute(R"(INSERT INTO "Results" ("Section", "Table", "Round", "NS/EW", "Erased")
                  VALUES (1, ?, ?, 'N', ?))",
               {table, round, erased});
}

// The text keeps what plain SQLite would not store as such: the bracketed name, the nested
// parentheses and the closing CR LF. It yields one row for each table and round that has a result
// not erased.
const QString Latest = QStringLiteral(
    "SELECT Max(Results.ID) AS MaxID, Results.Table, Results.Round From Results "
    "WHERE (((Results.Erased)=False)) AND Results.[NS/EW]<>'x' GROUP BY Results.Table, "
    "Results.Round;\r\n");
// Each distinct round becomes a column. Latest has a single row for a table and round, so a cell
// is 1, or null where there is no result.
const QString Crosstab = QStringLiteral("TRANSFORM Count([Latest].MaxID) AS CountOfID\r\n"
                                        "SELECT [Latest].Table\r\nFROM Latest\r\n"
                                        "GROUP BY [Latest].Table\r\nPIVOT [Latest].Round;\r\n");

} // namespace

TEST(QueryDefs, KeepTheirTextAndRunInTheScoringProgramsDialect) {
    Database db = resultsDatabase();
    db.createQueryDef({"Latest", Latest});
    EXPECT_EQ(db.queryDef("latest").sql, Latest); // character for character, CR LF included
    EXPECT_EQ(errorOf([&] {
                  db.createQueryDef({"LATEST", "SELECT 1"});
              }),
              ErrorNumber::ObjectExists);
    // Tables and queries share one set of names, so a query cannot be called Results either.
    EXPECT_EQ(errorOf([&] {
                  db.createQueryDef({"Results", "SELECT 1"});
              }),
              ErrorNumber::ObjectExists);
    // The first two rows get IDs 1 and 2 for the same table and round, and the erased one gets 3.
    // One group is left, with MaxID 2.
    addResult(db, 1, 1);
    addResult(db, 1, 1);
    addResult(db, 2, 1, true);
    Recordset rs = db.openForwardOnly("Latest");
    EXPECT_EQ(rs["MaxID"].toInt32(), 2);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());

    // A query on a missing table fails at its creation and leaves nothing behind.
    EXPECT_EQ(errorOf([&] {
                  db.createQueryDef({"Broken", "SELECT * FROM Nowhere"});
              }),
              ErrorNumber::InputNotFound);
    EXPECT_FALSE(db.findQueryDef("Broken"));
    EXPECT_EQ(db.queryNames(), QStringList({"Latest"}));

    db.deleteQueryDef("LATEST");
    EXPECT_FALSE(db.findQueryDef("Latest"));
    EXPECT_EQ(errorOf([&] { db.deleteQueryDef("Latest"); }), ErrorNumber::ItemNotFound);
}

TEST(QueryDefs, AreWhatTheFileHoldsWhateverAnotherProgramDidToTheirViews) {
    // Another program drops the view of a saved query, and may make one of its own instead.
    const struct {
        const char* what;
        const char* replacement;
        std::optional<QString> seen;
    } cases[] = {
        {"view dropped", nullptr, std::nullopt},
        {"view made anew with another text",
         R"(CREATE VIEW "Latest" AS SELECT "ID" AS "Other" FROM "Results")",
         QStringLiteral(R"(SELECT "ID" AS "Other" FROM "Results")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new file, because create and the row IDs expected below depend
        // on an empty database.
        QFile::remove(dbtest::path());
        Database db = resultsDatabase();
        db.createQueryDef({"Latest", Latest});
        addResult(db, 1, 1);
        {
            // The inner scope closes the other connection before db looks again, and db was open
            // all along, so it must notice a change it did not make.
            Database other = Database::open(dbtest::path());
            other.execute(R"(DROP VIEW "Latest")");
            if (c.replacement)
                other.execute(c.replacement);
        }
        const std::optional<QueryDef> found = db.findQueryDef("Latest");
        // For a view made elsewhere, the text is the part after AS, without the CREATE VIEW
        // heading.
        EXPECT_EQ(found ? std::optional<QString>(found->sql) : std::nullopt, c.seen);

        // Made again, the query is what the file holds once more.
        if (found)
            db.deleteQueryDef("Latest");
        // A query still found has to be deleted first, or the name would be refused as taken. A
        // dropped one can be made again directly.
        db.createQueryDef({"Latest", Latest});
        EXPECT_EQ(db.queryDef("Latest").sql, Latest);
        EXPECT_EQ(db.lookup(R"(SELECT "MaxID" FROM "Latest")").toInt32(), 1);
        Database other = Database::open(dbtest::path());
        EXPECT_EQ(other.queryNames(), QStringList({"Latest"}));
    }
}

TEST(QueryDefs, CrosstabColumnsGrowAsRowsArrive) {
    Database db = resultsDatabase();
    db.createQueryDef({"Latest", Latest});
    db.createQueryDef({"Counts", Crosstab});
    db.createQueryDef({"CountsByTable",
                       "SELECT Counts.* FROM Counts WHERE Counts.Table>=1 ORDER BY Counts.Table"});
    EXPECT_EQ(db.queryDef("Counts").sql, Crosstab);

    // Opens the outermost query anew on each call, so the columns come through two levels of saved
    // queries and reflect the rows present at that moment.
    const auto columns = [&] {
        Recordset rs = db.openDynaset("CountsByTable");
        QStringList names;
        for (int i = 0; i < rs.fieldCount(); ++i)
            names.append(rs.fieldName(i));
        return names;
    };
    // Without any rows there is no round to make a column of, and just the grouping field remains.
    EXPECT_EQ(columns(), QStringList({"Table"}));
    addResult(db, 1, 1);
    addResult(db, 2, 2);
    EXPECT_EQ(columns(), QStringList({"Table", "1", "2"}));
    addResult(db, 2, 3);
    addResult(db, 1, 3);
    EXPECT_EQ(columns(), QStringList({"Table", "1", "2", "3"}));

    // The rows are ordered by table, so the current one is table 1, with results in rounds 1 and
    // 3.
    Recordset rs = db.openDynaset("CountsByTable");
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs["1"].toInt32(), 1);
    EXPECT_TRUE(rs["2"].isNull()); // no result of table 1 in round 2
    EXPECT_EQ(rs["3"].toInt32(), 1);

    // Another connection builds the same columns from the saved texts.
    Database other = Database::open(dbtest::path());
    // Four fields are Table and the rounds 1, 2 and 3. Filtering to table 2 does not drop the
    // column of round 1, which that table never played.
    Recordset seen = other.openForwardOnly(R"(SELECT * FROM "Counts" WHERE "Table"=?)", {2});
    EXPECT_EQ(seen.fieldCount(), 4);
    EXPECT_EQ(seen["2"].toInt32(), 1);

    // A crosstab whose base has gone can still be deleted.
    db.deleteQueryDef("Latest");
    db.deleteQueryDef("Counts");
    EXPECT_FALSE(db.findQueryDef("Counts"));
}

// Whole-number pivot values compare as numbers; text ones (quotes and all) and NULL through
// their own subquery: each column counts the rows of its own value.
TEST(QueryDefs, CrosstabColumnsOfTextNumbersAndNullCountTheirOwnRows) {
    Database db = resultsDatabase();
    db.createQueryDef({"BySide", "TRANSFORM Count(Results.ID) AS N\r\nSELECT Results.Table\r\n"
                                 "FROM Results\r\nGROUP BY Results.Table\r\n"
                                 "PIVOT Results.[NS/EW];\r\n"});
    db.createQueryDef({"ByRound", "TRANSFORM Count(Results.ID) AS N\r\nSELECT Results.Table\r\n"
                                  "FROM Results\r\nGROUP BY Results.Table\r\n"
                                  "PIVOT Results.Round;\r\n"});
    const struct {
        int table;
        QVariant round;
        const char* side;
    } rows[] = {{1, 1, "N"}, {1, 10, "E'"}, {1, 2, "\"W"}, {2, QVariant(), "N"}, {2, 10, "E'"},
                {2, 10, "E'"}};
    // Inserted directly because addResult takes neither a null round nor a side other than N.
    for (const auto& row : rows)
        db.execute(R"(INSERT INTO "Results" ("Section", "Table", "Round", "NS/EW", "Erased")
                      VALUES (1, ?, ?, ?, 0))",
                   {row.table, row.round, QString::fromUtf8(row.side)});

    Recordset sides = db.openForwardOnly(R"(SELECT * FROM "BySide" WHERE "Table"=2)");
    ASSERT_EQ(sides.fieldCount(), 4);
    // This side occurs in table 1 only, yet the column is there for table 2 as well, holding null
    // rather than 0.
    EXPECT_TRUE(sides[QStringLiteral("\"W")].isNull());
    EXPECT_EQ(sides[QStringLiteral("E'")].toInt32(), 2);
    EXPECT_EQ(sides[QStringLiteral("N")].toInt32(), 1);
    Recordset rounds = db.openForwardOnly(R"(SELECT * FROM "ByRound" WHERE "Table"=2)");
    ASSERT_EQ(rounds.fieldCount(), 5);
    // The column for a null pivot value is headed <>. It counts 1 because Count runs over ID,
    // which is set even where the round is null.
    EXPECT_EQ(rounds[QStringLiteral("<>")].toInt32(), 1);
    EXPECT_TRUE(rounds[QStringLiteral("1")].isNull());
    EXPECT_TRUE(rounds[QStringLiteral("2")].isNull());
    // Rounds 1 and 10 keep separate columns: table 2 has two rows of round 10 and none of round 1.
    EXPECT_EQ(rounds[QStringLiteral("10")].toInt32(), 2);
}

TEST(QueryDefs, ConnectionQueriesAreSeenOnlyWhereTheyWereMade) {
    Database db = resultsDatabase();
    addResult(db, 3, 1);
    addResult(db, 4, 1);
    db.createQueryDef({"Mine", "SELECT * FROM Results WHERE Results.Table=3"},
                      QueryScope::Connection);
    Database other = Database::open(dbtest::path());
    // The same name is free here, since a query of connection scope takes it only on its own
    // connection. Both read the shared rows, but each gets the table its own text asks for.
    other.createQueryDef({"Mine", "SELECT * FROM Results WHERE Results.Table=4"},
                         QueryScope::Connection);
    EXPECT_EQ(db.lookup(R"(SELECT "Table" FROM "Mine")").toInt32(), 3);
    EXPECT_EQ(other.lookup(R"(SELECT "Table" FROM "Mine")").toInt32(), 4);
    EXPECT_EQ(db.queryDef("mine").sql, "SELECT * FROM Results WHERE Results.Table=3");
    db.close();
    // The file is opened while other still has its own Mine, so neither the closed connection nor
    // the open one passes its query on.
    Database again = Database::open(dbtest::path());
    EXPECT_FALSE(again.findQueryDef("Mine"));
}
