// How values are stored: the rules the scoring program's engine had and SQLite lacks.

#include "DbTestSupport.h"

#include <gtest/gtest.h>

using namespace tally::db;
namespace ErrorNumber = tally::ErrorNumber;
using dbtest::errorOf;

// Pins down how the database layer stores values in SQLite: Booleans, sized texts, letter case,
// automatic numbers, dates and index names. Each test starts from the table of
// dbtest::itemsDatabase, writes through SQL statements, addItem or a recordset, and mostly reads
// back with db.lookup, so that the stored value is compared and not the one handed in. Refused
// changes are caught by errorOf, which gives their error number. One test also writes through a
// plain SQLite connection to get a value past the layer.
TEST(StorageRules, BooleansAreMinusOneAndZeroWhateverTheWriter) {
    Database db = dbtest::itemsDatabase();
    db.execute(R"(INSERT INTO "Items" ("Name", "Done") VALUES (?, ?))", {"param", true});
    dbtest::addItem(db, "default", 0);
    Recordset rs = db.openTable("Items");
    for (const QVariant& value : {QVariant(true), QVariant(1), QVariant(QStringLiteral("True"))}) {
        rs.addNew();
        // The type number keeps the names apart: "true" and "True" alone would be one key, since
        // names compare without letter case. It gives "true1", "12" and "True10".
        rs.set("Name", value.toString().left(10) + QString::number(value.typeId()));
        rs.set("Done", value);
        rs.update();
    }
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Done") FROM "Items")").toText(), "-1,0,-1,-1,-1");
    // The bound true has to be turned into -1 as well, or it would match no row: one row from the
    // statement and three from the recordset make 4.
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items" WHERE "Done"=?)", {true}).toInt32(), 4);
    EXPECT_TRUE(db.lookup(R"(SELECT "Done" FROM "Items" WHERE "ID"=1)").toBool());
}

TEST(StorageRules, TextHoldsAtMostItsSizeAndComparesWithoutRegardToCase) {
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "TenLetters", 1);
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "ElevenChars", 2); }), ErrorNumber::FieldTooSmall);
    // The statement holds no long text itself; only its result, "TenLettersx" with 11 characters,
    // breaks the limit of 10.
    EXPECT_EQ(errorOf([&] { db.execute(R"(UPDATE "Items" SET "Name"="Name" || 'x')"); }),
              ErrorNumber::FieldTooSmall);
    Recordset rs = db.openDynaset(TableRows{"Items"});
    rs.edit();
    rs.set("Name", QStringLiteral("much too long"));
    try {
        rs.update();
        FAIL() << "no error";
    } catch (const DaoError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::FieldTooSmall);
        EXPECT_TRUE(error.description().contains("Items.Name"))
            << error.description().toStdString();
    }
    rs.cancelUpdate();
    // Characters count, not bytes.
    dbtest::addItem(db, QStringLiteral("ÄÖÜäöüßéèê"), 3);

    EXPECT_EQ(db.lookup(R"(SELECT "Qty" FROM "Items" WHERE "Name"=?)", {"tenletters"}).toInt32(),
              1);
    // Ten characters pass the size rule, so it is the key, equal to "TenLetters" but for case,
    // that refuses the row.
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "TENLETTERS", 4); }), ErrorNumber::DuplicateKey);
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 2);
}

TEST(StorageRules, ATextAnotherProgramMadeTooLongStaysButNoChangeMakesOne) {
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "short", 1);
    // Another program writes without this layer's guards.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbtest::path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE Items SET Name = 'far beyond ten characters'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    // The stored name has 25 characters, yet a change to another field must go through: the size
    // counts only when the name itself is changed.
    db.execute(R"(UPDATE "Items" SET "Qty" = 2)");
    Recordset rs = db.openDynaset(TableRows{"Items"});
    rs.edit();
    rs.set("Done", true);
    rs.update();
    EXPECT_EQ(db.lookup(R"(SELECT "Name" || '/' || "Qty" || '/' || "Done" FROM "Items")").toText(),
              "far beyond ten characters/2/-1");
    // upper() keeps the length and alters nothing but case, and is still refused as a change that
    // leaves a text too long.
    for (const char* change : {R"(UPDATE "Items" SET "Name" = 'still far beyond ten')",
                               R"(UPDATE "Items" SET "Name" = upper("Name"))"})
        EXPECT_EQ(errorOf([&] { db.execute(QString::fromUtf8(change)); }),
                  ErrorNumber::FieldTooSmall)
            << change;
    dbtest::addItem(db, "TenLetters", 3);
    EXPECT_EQ(errorOf([&] {
                  db.execute(R"(UPDATE "Items" SET "Name" = 'ElevenChars' WHERE "Qty" = 3)");
              }),
              ErrorNumber::FieldTooSmall);
}

TEST(StorageRules, FindsAndStatementsFoldTheSameLettersOnly) {
    Database db = dbtest::itemsDatabase();
    // Just the letters A to Z fold: "Müller" equals "müller" because M alone differs, but not
    // "MÜLLER", where Ü differs too. A space at the end counts.
    const struct {
        const char* stored;
        const char* sought;
        bool equal;
    } cases[] = {
        {"Smith", "SMITH", true},   {"o'Neil", "O'NEIL", true}, {"Müller", "MÜLLER", false},
        {"Müller", "müller", true}, {"Éric", "éric", false},    {"Straße", "STRASSE", false},
        {"Ωmega", "ωmega", false},  {"Smith", "Smith ", false},
    };
    int qty = 0;
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const QString sought = QString::fromUtf8(c.sought);
        SCOPED_TRACE((stored + " / " + sought).toStdString());
        // Emptied in each round, since "Smith" and "Müller" come twice and a second row of that
        // name would be a duplicate key.
        db.execute(R"(DELETE FROM "Items")");
        dbtest::addItem(db, stored, ++qty);
        const bool bySql =
            db.lookup(R"(SELECT count(*) FROM "Items" WHERE "Name"=?)", {sought}).toInt32() > 0;
        Recordset rs = db.openDynaset(TableRows{"Items"});
        const bool byFind = rs.findFirst(fieldEquals("Name", sought));
        EXPECT_EQ(bySql, c.equal);
        EXPECT_EQ(byFind, c.equal);
    }
}

TEST(StorageRules, AnAutoNumberIsNeverGivenOutTwice) {
    Database db = dbtest::itemsDatabase();
    for (const char* name : {"a", "b", "c"})
        dbtest::addItem(db, name, 0);
    // Leaves ID 1 alone. Counting on from the highest ID present would give 2 again; the next must
    // be 4.
    db.execute(R"(DELETE FROM "Items" WHERE "ID">=2)");
    dbtest::addItem(db, "d", 0);
    EXPECT_EQ(db.lastInsertId(), 4);
    // Also after the table was rebuilt to put a field in front.
    db.execute(R"(DELETE FROM "Items" WHERE "ID"=4)");
    db.appendField("Items", FieldDef::integer("Section"), 0);
    dbtest::addItem(db, "e", 0);
    EXPECT_EQ(db.lastInsertId(), 5);
}

TEST(StorageRules, DatesAreSerialsAndIndexNamesBelongToTheirTable) {
    Database db = dbtest::itemsDatabase();
    const QDateTime when(QDate(2026, 12, 14), QTime(18, 0));
    db.execute(R"(INSERT INTO "Items" ("Name", "Stamp") VALUES (?, ?))", {"d", when});
    // Days since 30 December 1899, with the time as a fraction: 14 December 2026 is 46370, and
    // 18:00 is 0.75 of a day.
    EXPECT_DOUBLE_EQ(db.lookup(R"(SELECT "Stamp" FROM "Items")").toDouble(), 46370.75);
    EXPECT_EQ(db.lookup(R"(SELECT "Stamp" FROM "Items")").toDateTime(), when);

    db.createTable({"Others", {FieldDef::text("Name", 5)}, {}});
    // SQLite keeps index names unique in the whole database, so the same name on a second table
    // works only because the layer keeps them apart by table.
    db.createIndex("Others", {"NameIndex", {"Name"}});
    EXPECT_TRUE(db.tableDef("Others").index("nameindex"));
    EXPECT_EQ(db.tableDef("Items").index("NameIndex")->name, "NameIndex");
    EXPECT_EQ(errorOf([&] {
                  db.createIndex("Others", {"NAMEINDEX", {"Name"}});
              }),
              ErrorNumber::IndexExists);
    db.deleteIndex("Others", "NameIndex");
    EXPECT_FALSE(db.tableDef("Others").index("NameIndex"));
    EXPECT_TRUE(db.tableDef("Items").index("NameIndex"));
}
