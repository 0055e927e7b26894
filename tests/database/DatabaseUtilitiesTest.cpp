/*
 * Checks the small helpers around a session database against real files. Most of them answer
 * false, zero or empty for a closed database or a missing item instead of throwing, but an error
 * of the disk has to reach the caller, since "no" would be a wrong answer then. The tests of the
 * file check move, delete and alter the file under an open connection. The last two cover how a
 * computer is registered in the Clients table and found again by its name.
 */
#include "database/DatabaseUtilities.h"

#include "common/FileHelpers.h"
#include "fixtures/FaultyDisk.h"
#include "fixtures/SessionBuilder.h"
#include "platform/db/DaoError.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;

namespace {

// Without an argument the session has five rows in Tables and 25 in RoundData, the counts the
// tests below rely on.
Database openSession(tmtest::SessionBuilder builder = tmtest::SessionBuilder().mitchell(5)) {
    return Database::open(builder.build());
}

} // namespace

TEST(DatabaseUtilities, LookUpTablesFieldsAndIndexesWithoutRegardToCase) {
    Database db = openSession(tmtest::SessionBuilder().mitchell(3).updateFromRound());
    EXPECT_TRUE(TableExists(db, "receiveddata"));
    EXPECT_FALSE(TableExists(db, "Settings"));
    db.createQueryDef({"Latest", "SELECT * FROM ReceivedData"});
    EXPECT_FALSE(TableExists(db, "Latest")); // a saved query is no table

    // A table definition is a snapshot: the index created further down is found in a newly fetched
    // definition, but not in this one.
    const TableDef tables = db.tableDef("Tables");
    EXPECT_TRUE(FieldExists(tables, "UpdateFromRound"));
    EXPECT_TRUE(FieldExists(tables, "computerid"));
    EXPECT_FALSE(FieldExists(tables, "Group"));
    db.createIndex("Tables", {"ByComputer", {"ComputerID"}});
    EXPECT_TRUE(IndexExists(db.tableDef("Tables"), "BYCOMPUTER"));
    EXPECT_FALSE(IndexExists(tables, "ByComputer"));

    db.close();
    // A closed database and one that was never opened both count as having no such table; neither
    // throws.
    EXPECT_FALSE(TableExists(db, "ReceivedData"));
    Database never;
    EXPECT_FALSE(TableExists(never, "ReceivedData"));
}

TEST(DatabaseUtilities, GetRecordCountCountsEveryRowAndLeavesTheFirstCurrent) {
    Database db = openSession();
    Recordset empty = db.openDynaset("ReceivedData");
    EXPECT_EQ(GetRecordCount(empty), 0);

    Recordset tables = db.openDynaset(R"(SELECT * FROM "Tables" ORDER BY "Table")");
    EXPECT_EQ(GetRecordCount(tables), 5);
    EXPECT_EQ(tables["Table"].toInt32(), 1);
    Recordset table = db.openTable("Tables");
    // Starts from the last row on purpose: the count must still cover all five rows and end on the
    // first, wherever the recordset stood.
    table.moveLast();
    EXPECT_EQ(GetRecordCount(table), 5);
    EXPECT_EQ(table["Table"].toInt32(), 1);
    // A forward-only recordset can be counted too, but it cannot go back, so no row is read from
    // it afterwards.
    Recordset forward = db.openForwardOnly(R"(SELECT * FROM "RoundData")");
    EXPECT_EQ(GetRecordCount(forward), 25);

    Recordset closed;
    EXPECT_EQ(GetRecordCount(closed), 0);
    db.close();
    // The recordset itself was never closed; closing its database is enough to make the count 0.
    EXPECT_EQ(GetRecordCount(tables), 0);
}

TEST(DatabaseUtilities, SetFieldValueStoresOrReportsFalse) {
    Database db = openSession();
    // Names the table and the condition separately, with 3 as a bound value. Such a recordset
    // takes changes, whereas the one opened from a plain SELECT at the end of this test refuses
    // them.
    Recordset tables = db.openDynaset(TableRows{"Tables", R"("Table"=?)", {3}});
    EXPECT_TRUE(SetFieldValue(tables, "Status", 1));
    EXPECT_EQ(db.lookup(R"(SELECT "Status" FROM "Tables" WHERE "Table"=3)").toInt32(), 1);

    EXPECT_FALSE(SetFieldValue(tables, "NoSuchField", 1));
    // A failed write must not leave an edit pending, or the recordset would carry it into its next
    // use.
    EXPECT_EQ(tables.editMode(), EditMode::None);
    Recordset section = db.openDynaset("Section");
    EXPECT_FALSE(SetFieldValue(section, "Letter", "TOOLONG")); // Text 3
    EXPECT_EQ(db.lookup(R"(SELECT "Letter" FROM "Section")").toText(), "A");
    // The recordset holds only table 3, so one step forward passes its end.
    tables.moveNext();
    EXPECT_FALSE(SetFieldValue(tables, "Status", 1)); // no current row
    Recordset readOnly = db.openDynaset(R"(SELECT * FROM "Tables")");
    EXPECT_FALSE(SetFieldValue(readOnly, "Status", 1));
}

TEST(DatabaseUtilities, PropertiesAreAddedOnceAndReadAsEmptyWhenMissing) {
    Database db = openSession(tmtest::SessionBuilder().mitchell(3).property("SessionStatus", 3, 3));
    // The property is already there with the value 3, so adding it with 0 changes nothing: it is a
    // default and not an assignment.
    AddDatabaseProperty(db, "SessionStatus", 3, 0);
    EXPECT_EQ(GetDatabaseProperty(db, "SessionStatus").toInt(), 3);
    AddDatabaseProperty(db, "TmProInstance", 3, 1);
    EXPECT_EQ(GetDatabaseProperty(db, "tmproinstance").toInt(), 1);
    EXPECT_TRUE(GetDatabaseProperty(db, "Missing").isNull());
    db.close();
    // Adding to a closed database is silently skipped, just as reading from one gives null.
    EXPECT_NO_THROW(AddDatabaseProperty(db, "Other", 3, 1));
    EXPECT_TRUE(GetDatabaseProperty(db, "SessionStatus").isNull());
}

TEST(DatabaseUtilities, AFullDiskOrAnIoErrorIsNoAnswerButReachesTheCaller) {
    using Fault = tmtest::FaultyDisk::Fault;
    const QString file =
        tmtest::SessionBuilder().mitchell(3).property("SessionStatus", 3, 1).build();
    // Each helper is paired with the fault it can meet: those that read get a read error, those
    // that write a full disk. The call must raise that error's number; returning false, 0 or null
    // would fail the case.
    const struct {
        const char* helper;
        Fault fault;
        long error;
        std::function<void(Database&, Recordset&)> call;
    } cases[] = {
        {"TableExists", Fault::ReadError, ErrorNumber::DiskError,
         [](Database& db, Recordset&) { TableExists(db, "Settings"); }},
        {"GetRecordCount", Fault::ReadError, ErrorNumber::DiskError,
         [](Database&, Recordset& rs) { GetRecordCount(rs); }},
        {"GetDatabaseProperty", Fault::ReadError, ErrorNumber::DiskError,
         [](Database& db, Recordset&) { GetDatabaseProperty(db, "SessionStatus"); }},
        {"AddDatabaseProperty", Fault::DiskFull, ErrorNumber::DiskFull,
         [](Database& db, Recordset&) { AddDatabaseProperty(db, "TmProInstance", 3, 1); }},
        {"SetFieldValue", Fault::DiskFull, ErrorNumber::DiskFull,
         [](Database&, Recordset& rs) { SetFieldValue(rs, "Status", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        tmtest::FaultyDisk disk;
        Database db = Database::open(file);
        Recordset tables = db.openTable("Tables");
        // Another program writes: what this connection has read is read from the disk again.
        Database::open(file).execute(R"(UPDATE "Section" SET "MissingPair"="MissingPair"+1)");
        // Set only after the opening and the other program's write, so the fault strikes the
        // helper alone.
        disk.fail(c.fault);
        EXPECT_EQ(tmtest::errorNumberOf([&] { c.call(db, tables); }), c.error);
        // Lifted before the recordset and the database are closed at the end of the round, so that
        // closing them does not meet the fault.
        disk.fail(Fault::None);
    }
}

TEST(DatabaseUtilities, TheSessionFileIsReadableUntilItIsGone) {
    const QString file = tmtest::SessionBuilder().mitchell(3).build();
    {
        Database db = Database::open(file);
        EXPECT_TRUE(IsSessionDatabaseReadable(db));
        // An open connection keeps working on a file that was renamed, so a query alone would not
        // notice. The helper has to see that the file is gone from its path.
        ASSERT_TRUE(QFile::rename(file, file + ".moved"));
        EXPECT_FALSE(IsSessionDatabaseReadable(db));
        ASSERT_TRUE(QFile::rename(file + ".moved", file));
        EXPECT_TRUE(IsSessionDatabaseReadable(db));
        db.deleteTable("ReceivedData");
        // The file is in place and opens, but a session without its ReceivedData table does not
        // count as readable.
        EXPECT_FALSE(IsSessionDatabaseReadable(db));
    }
    Database db = Database::open(file);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(IsSessionDatabaseReadable(db));
    db.close();
    EXPECT_FALSE(IsSessionDatabaseReadable(db));
}

// The check before each record: the file gone, moved away or closed is seen at once, and a
// file written since the last full check is checked in full again.
TEST(DatabaseUtilities, TheSessionFileCheckSeesTheFileGoneAtOnce) {
    const QString file = tmtest::SessionBuilder().mitchell(3).build();
    Database db = Database::open(file);
    SessionFileCheck check(db);
    EXPECT_TRUE(check.readable());
    // Asked twice with nothing changed in between: the repeated check must give the same answer as
    // the full one.
    EXPECT_TRUE(check.readable());
    ASSERT_TRUE(QFile::rename(file, file + ".moved"));
    EXPECT_FALSE(check.readable());
    ASSERT_TRUE(QFile::rename(file + ".moved", file));
    EXPECT_TRUE(check.readable());
    // Written by another program: its size and time change, so the table is looked for again.
    Database::open(file).deleteTable("ReceivedData");
    // Moves the deletion from the write-ahead log into the main file. The other connection could
    // not do so by closing, since `db` still has the file open, and the main file might then look
    // unchanged.
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_FALSE(check.readable());
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(check.readable());
    db.close();
    EXPECT_FALSE(check.readable());
}

TEST(ClientRegistration, RegisterAddsThisComputerAndGetClientIdFindsIt) {
    Database db = openSession(tmtest::SessionBuilder().mitchell(3).client("DIRECTOR"));
    const QString thisComputer = GetLocalComputerName();
    ASSERT_FALSE(thisComputer.isEmpty());
    // 0 means that no row has the name. The IDs start at 1, which DIRECTOR holds here, so this
    // computer will get 2.
    EXPECT_EQ(GetClientID(db, thisComputer), 0);
    EXPECT_EQ(GetClientID(db, "director"), 1);

    RegisterClient(db);
    EXPECT_EQ(GetClientID(db, thisComputer), 2);
    EXPECT_EQ(GetClientID(db, thisComputer.toUpper()), 2);
    EXPECT_EQ(db.lookup(R"(SELECT "Computer" FROM "Clients" WHERE "ID"=2)").toText(), thisComputer);
    // A second row of the same name: the first one counts.
    RegisterClient(db);
    EXPECT_EQ(GetClientID(db, thisComputer), 2);
    // The name is a value: quotes and wildcards are only characters.
    EXPECT_EQ(GetClientID(db, "' OR ''='"), 0);
    // As a pattern this would match every name, so 0 shows that names are compared as plain text.
    EXPECT_EQ(GetClientID(db, "%"), 0);

    db.deleteTable("Clients");
    // A missing Clients table is an error and not "not registered": with 0 as the answer, a caller
    // could not tell the two apart.
    EXPECT_THROW(GetClientID(db, thisComputer), TmError);
    EXPECT_THROW(RegisterClient(db), TmError);
}

TEST(ClientRegistration, NamesAreCutToTheComputerFieldAlikeForRegisteringAndLookingUp) {
    const QString thisComputer = GetLocalComputerName();
    // With at least two characters the field below is at least one wide.
    ASSERT_GE(thisComputer.size(), 2);
    // A Computer field one character narrower than this computer's name.
    const int width = int(thisComputer.size()) - 1;
    // X takes ID 1 and the row of Ns, which fills the field exactly, takes ID 2; this computer is
    // therefore registered as 3.
    Database db = openSession(
        tmtest::SessionBuilder().mitchell(3).computerFieldSize(width).client("X").client(
            QString(width, u'N')));
    RegisterClient(db);
    EXPECT_EQ(db.lookup(R"(SELECT "Computer" FROM "Clients" WHERE "ID"=3)").toText(),
              thisComputer.left(width));
    // Both sides are cut to the same width before they are compared. For a computer named DIRECTOR
    // the width is 7 and DIRECTO is stored: the full name, in either case, and DIRECTO itself find
    // ID 3, while DIRECT matches nothing and gives 0. Likewise 64 Ns are cut down to the row with
    // ID 2.
    const struct {
        QString name;
        int16_t id;
    } cases[] = {
        {thisComputer, 3},
        {thisComputer.toUpper(), 3},
        {thisComputer.left(width), 3},
        {thisComputer.left(width - 1), 0},
        {QString(width, u'N'), 2},
        {QString(64, u'N'), 2},
        {QString(64, u'n'), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetClientID(db, c.name), c.id) << c.name.toStdString();
}
