/*
 * Checks the upgrade of a session database, and of the separate player lookup database, against
 * real files. A test builds an old-style file with SessionBuilder, calls an upgrade function and
 * then reads the schema and rows back with plain SQL. The upgrade functions take no arguments:
 * they work on the session that useSession has opened, or on the folder named in the settings. The
 * file and the settings must therefore be in place before the call.
 */
#include "database/SessionSchema.h"

#include "SessionDatabaseFixture.h"
#include "common/Guid.h"
#include "common/Settings.h"
#include "common/ValueCrypto.h"
#include "platform/SettingsStore.h"
#include "platform/VbHelpers.h"
#include "platform/db/DaoError.h"
#include "platform/db/JetSql.h"
#include "support/ErrorNumber.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <unistd.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

// Keeps the order of the table definition, so callers can check a field's position as well as its
// presence.
QStringList fieldNames(Database& db, const QString& table) {
    QStringList names;
    for (const FieldDef& field : db.tableDef(table).fields)
        names.append(field.name);
    return names;
}

// Every table with its fields (type, size, default) and indexes, and every row of it.
QString schemaAndRows(Database& db) {
    QString out;
    for (const QString& table : db.tableNames()) {
        const TableDef def = db.tableDef(table);
        // Schema and rows go into one string, so a single comparison notices a changed default, a
        // rebuilt index or a lost row alike.
        out += table + ':';
        for (const FieldDef& field : def.fields)
            out += QStringLiteral(" %1/%2/%3/%4")
                       .arg(field.name)
                       .arg(int(field.type))
                       .arg(field.size)
                       .arg(field.defaultValue.toString());
        for (const IndexDef& index : def.indexes)
            out += QStringLiteral(" [%1 %2 %3]")
                       .arg(index.name, index.fields.join(','))
                       .arg(index.unique);
        out += '\n';
        Recordset rows = db.openForwardOnly(table);
        for (; !rows.eof(); rows.moveNext()) {
            // The bar after each value keeps neighbours apart: 1 and 12 give "1|12|", while 11 and
            // 2 give "11|2|". An empty value still leaves its bar.
            for (int i = 0; i < rows.fieldCount(); ++i)
                out += rows[i].toText() + '|';
            out += '\n';
        }
    }
    return out;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SessionSchema : public tmtest::SessionDatabaseTest {};

} // namespace

// Starts from a file without the newer fields and tables and checks three things after one
// upgrade: the added fields, the added tables, and the session record made for the sections
// already there.
TEST_F(SessionSchema, UpgradeAddsWhatAScoringProgramFileLacks) {
    // Saved before the upgrade because the new session takes its name from GameName. The
    // apostrophe would end a quoted SQL literal if the name were pasted into a statement.
    SettingsStore::save("WTCP", "App", "GameName", "Club's night");
    SettingsStore::save("WTCP", "App", "AppPublication", "yes");
    Database& db = useSession(SessionBuilder()
                                  .mitchell(3)
                                  .howell(4)
                                  .playerNumbers()
                                  .intermediateData()
                                  .settingsWithout({"Section"})
                                  .settings(1)
                                  .settings(2));
    tmtest::addResult(db, {});
    // The table needs a row for the check of existing values below: group_concat over no rows
    // gives Null, which could not match the expected "0".
    db.execute(R"(INSERT INTO "IntermediateData" ("Section", "Erased") VALUES (1, 0))");

    UpgradeSessionDatabase();

    // Added fields: type, size, default, and the value existing rows got.
    const struct {
        const char* table;
        const char* field;
        FieldType type;
        // 0 means that the size is not compared; it matters here for the text fields.
        int size;
        QString defaultValue;
        // The distinct values of the field, joined by commas, so "0" says that each existing row
        // holds 0. Section.Session is the one entry where this differs from the default: new
        // sections get 0, but the existing ones belong to session 1, which the upgrade has just
        // made.
        QString existingRows;
    } added[] = {
        {"ReceivedData", "Processed1", FieldType::Boolean, 0, "0", "0"},
        {"ReceivedData", "Processed2", FieldType::Boolean, 0, "0", "0"},
        {"ReceivedData", "ExternalUpdate", FieldType::Boolean, 0, "0", "0"},
        {"ReceivedData", "SuspiciousContract", FieldType::Integer, 0, "0", "0"},
        {"IntermediateData", "SuspiciousContract", FieldType::Integer, 0, "0", "0"},
        {"RoundData", "CustomBoards", FieldType::Text, 255, "", ""},
        {"Settings", "Section", FieldType::Integer, 0, "0", "0"},
        {"Tables", "Group", FieldType::Integer, 0, "0", "0"},
        {"PlayerNumbers", "Name", FieldType::Text, PlayerNameFieldSize, "", ""},
        {"PlayerNumbers", "Round", FieldType::Integer, 0, "0", "0"},
        {"PlayerNumbers", "Updated", FieldType::Boolean, 0, "0", "0"},
        {"PlayerNumbers", "Processed", FieldType::Boolean, 0, "0", "0"},
        {"PlayerNumbers", "TimeLog", FieldType::Date, 0, "", ""},
        {"Section", "EWMoveBeforePlay", FieldType::Integer, 0, "0", "0"},
        {"Section", "Session", FieldType::Integer, 0, "0", "1"},
        {"Section", "ScoringType", FieldType::Integer, 0, "1", "1"},
        {"Section", "Winners", FieldType::Integer, 0, "0", "0"},
    };
    for (const auto& step : added) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(step.table, step.field).toStdString());
        const TableDef table = db.tableDef(step.table);
        const FieldDef* field = table.field(step.field);
        // Leaves the test at once when the field is missing, since the next lines dereference the
        // pointer.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->type, step.type);
        if (step.size > 0) {
            EXPECT_EQ(field->size, step.size);
        }
        EXPECT_EQ(field->defaultValue.toString(), step.defaultValue);
        // group_concat skips Nulls, so without coalesce a mix of 0 and Null would read as "0" and
        // pass. With it, the Null adds an empty entry and the text differs.
        const QString values =
            db.lookup(
                  QStringLiteral(R"(SELECT group_concat(DISTINCT coalesce("%2", '')) FROM "%1")")
                      .arg(step.table, step.field))
                .toText();
        EXPECT_EQ(values, step.existingRows);
    }
    // An appended field would come last; Section has to end up in front of the fields that were
    // already there.
    EXPECT_EQ(fieldNames(db, "Settings").first(), "Section");

    EXPECT_EQ(fieldNames(db, "PlayerNames"), QStringList({"ID", "Name", "strID"}));
    const TableDef playerNames = db.tableDef("PlayerNames");
    // The first operand guards the second: a missing index gives false instead of a null
    // dereference. Both indexes must allow duplicates.
    EXPECT_TRUE(playerNames.index("IDIndex") && !playerNames.index("IDIndex")->unique);
    EXPECT_TRUE(playerNames.index("strIDIndex") && !playerNames.index("strIDIndex")->unique);
    // Two leading fields and then one for each suit of each hand: 2 + 4 * 4 = 18, so the suits
    // take positions 2 to 17.
    EXPECT_EQ(fieldNames(db, "HandRecord").size(), 18);
    EXPECT_EQ(fieldNames(db, "HandRecord")[2], "NorthSpades");
    EXPECT_EQ(fieldNames(db, "HandRecord")[17], "WestClubs");
    EXPECT_EQ(fieldNames(db, "HandEvaluation").size(), 26);
    EXPECT_TRUE(db.tableDef("HandEvaluation").index("IDIndex")->unique);
    EXPECT_EQ(fieldNames(db, "Session"),
              QStringList({"ID", "Name", "Date", "Time", "GUID", "Status", "ShowInApp"}));
    EXPECT_TRUE(db.tableDef("Session").index("IDsession")->unique);

    // Session 1, made from the settings; the apostrophe is part of the name.
    Recordset session = db.openForwardOnly("Session");
    EXPECT_EQ(session["ID"].toInt32(), 1);
    EXPECT_EQ(session["Name"].toText(), "Club's night");
    // Date holds whole days and Time the fraction of a day, so eight in the evening is 20 / 24 =
    // 0.8333. The tolerance of 1e-6 day is less than a tenth of a second.
    EXPECT_EQ(session["Date"].toDouble(), DateSerialOf(QDate(2026, 12, 14)));
    EXPECT_NEAR(session["Time"].toDouble(), 20.0 / 24, 1e-6);
    // 32 characters is a GUID written as bare hexadecimal digits, without braces or hyphens.
    EXPECT_EQ(session["GUID"].toText().size(), 32);
    EXPECT_TRUE(IsValidGUID(session["GUID"].toText()));
    EXPECT_EQ(session["Status"].toInt32(), 0);
    // A true Boolean reads back as -1 when taken as a number.
    EXPECT_EQ(session["ShowInApp"].toInt32(), -1);
    session.moveNext();
    EXPECT_TRUE(session.eof());
}

// Upgrading twice must equal upgrading once, because a file may be upgraded again after it has
// been put to use.
TEST_F(SessionSchema, AnUpgradedFileIsLeftAsItIs) {
    Database& db = useSession(SessionBuilder().mitchell(3).playerNumbers().settings(1));
    UpgradeSessionDatabase();
    // These rows go into tables that the first upgrade made. A second run that created those
    // tables anew would lose them.
    db.execute(
        R"(INSERT INTO "HandEvaluation" ("Section", "Board", "NorthHcp") VALUES (1, 1, 12))");
    db.execute(R"(INSERT INTO "PlayerNames" ("ID", "Name", "strID") VALUES (7, 'Ann', '7'))");
    tmtest::addResult(db, {});
    const QString before = schemaAndRows(db);

    // Moves the clock on by 24 hours, so that a date or time written again by the second upgrade
    // would differ from the one in the snapshot.
    tmtest::testClock().advanceMs(86'400'000);
    UpgradeSessionDatabase();
    EXPECT_EQ(schemaAndRows(db), before);
}

// Separates tables that the upgrade passes over when absent from those it insists on. Settings and
// IntermediateData are not created either, whereas a missing RoundData raises ItemNotFound.
TEST_F(SessionSchema, OptionalTablesMayBeMissingOthersMayNot) {
    Database& db = useSession(SessionBuilder().mitchell(3));
    EXPECT_NO_THROW(UpgradeSessionDatabase());
    EXPECT_FALSE(db.hasTable("Settings"));
    EXPECT_FALSE(db.hasTable("IntermediateData"));

    // The next useSession builds its file under the same name, so the connection is closed and the
    // old file removed first.
    OpenSession.SessionDatabase.close();
    QFile::remove(tmtest::tempRoot() + "/session.tsd");
    Database& broken = useSession(SessionBuilder().mitchell(3));
    broken.deleteTable("RoundData");
    EXPECT_EQ(tmtest::errorNumberOf([] { UpgradeSessionDatabase(); }), ErrorNumber::ItemNotFound);
    // The steps before the failing one stay done; the next upgrade repeats only the rest.
    EXPECT_TRUE(broken.tableDef("ReceivedData").field("SuspiciousContract"));
    // Together with the line above this fixes the order of the steps: ReceivedData is done before
    // RoundData fails, and Tables comes after it.
    EXPECT_FALSE(broken.tableDef("Tables").field("Group"));
}

TEST_F(SessionSchema, HandEvaluationIsKeptOnlyWithItsTwentySixFields) {
    // One count below 26, the exact count and one above it, so a check for "at least 26" would
    // fail on 27.
    for (const int fields : {24, 26, 27}) {
        SCOPED_TRACE(fields);
        QFile::remove(tmtest::tempRoot() + "/session.tsd");
        Database& db = useSession(SessionBuilder().mitchell(3));
        TableDef old{"HandEvaluation", {}, {}};
        // The fields are called F0, F1 and so on, unlike the real ones. That the table with 26 of
        // them is kept shows that the number of fields decides, not their names.
        for (int i = 0; i < fields; ++i)
            old.fields.push_back(FieldDef::integer(QStringLiteral("F%1").arg(i)));
        db.createTable(old);
        db.execute(R"(INSERT INTO "HandEvaluation" ("F0") VALUES (1))");

        VerifyHandEvaluationTable();
        const TableDef now = db.tableDef("HandEvaluation");
        EXPECT_EQ(now.fields.size(), 26u);
        // F0 exists in the old table but not in a newly made one, so it tells whether the table
        // was kept or replaced. A replaced table has also lost its row.
        EXPECT_EQ(now.field("F0") != nullptr, fields == 26);
        EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "HandEvaluation")").toInt32(),
                  fields == 26 ? 1 : 0);
        OpenSession.SessionDatabase.close();
    }
}

// Covers the repair of session records: missing dates and unusable GUIDs are filled in, good
// values stay, and sections that point to no session are attached to one that exists.
TEST_F(SessionSchema, SessionRecordsAreCompletedAndSectionsJoinAnExistingSession) {
    Database& db = useSession(SessionBuilder().mitchell(3).mitchell(3).mitchell(3));
    UpgradeSessionDatabase();
    // Clears the record that the upgrade made, so that the rows below are the whole content of the
    // table.
    db.execute(R"(DELETE FROM "Session")");
    // A valid GUID in the long notation, with braces and hyphens. It has to survive as written and
    // not be turned into the 32-digit form.
    const QString braces = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    db.execute(R"(INSERT INTO "Session" ("ID", "Name", "Date", "GUID") VALUES (5, 'b', 40000, ?))",
               {braces});
    db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID") VALUES (2, 'a', 'not a guid'))");
    db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID") VALUES (3, 'c', NULL))");
    // Section 1 points to session 7, which does not exist, section 2 to the existing session 2,
    // and section 3 to 0, which is no session.
    db.execute(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)", {7, 1});
    db.execute(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)", {2, 2});
    db.execute(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)", {0, 3});

    EnsureSessionRecords();

    // The inner query sorts by section, so the text lists the sections in order: 1 and 3 have
    // moved to session 5, and 2 has kept its own. The new session is not the one with the lowest
    // number.
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Session") FROM
                          (SELECT "Session" FROM "Section" ORDER BY "ID"))")
                  .toText(),
              "5,2,5");
    EXPECT_EQ(db.lookup(R"(SELECT "GUID" FROM "Session" WHERE "ID"=5)").toText(), braces);
    // 40000 is far from the test clock's date, so overwriting it with today would show.
    EXPECT_EQ(db.lookup(R"(SELECT "Date" FROM "Session" WHERE "ID"=5)").toDouble(), 40000);
    for (const int id : {2, 3}) {
        const QString guid =
            db.lookup(R"(SELECT "GUID" FROM "Session" WHERE "ID"=?)", {id}).toText();
        EXPECT_EQ(guid.size(), 32);
        EXPECT_TRUE(IsValidGUID(guid));
        EXPECT_EQ(db.lookup(R"(SELECT "Date" FROM "Session" WHERE "ID"=?)", {id}).toDouble(),
                  DateSerialOf(QDate(2026, 12, 14)));
    }
    // No further session is added while there are records to join.
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Session")").toInt32(), 3);
}

TEST_F(SessionSchema, ALongGameNameIsCutToItsFieldInsteadOfRefusingTheOpen) {
    Database& db = useSession(SessionBuilder().mitchell(3));
    UpgradeSessionDatabase();
    // With no record left, the next call has to make session 1 again, this time from the long name
    // saved below.
    db.execute(R"(DELETE FROM "Session")");
    SettingsStore::save(kSettingsApp, "App", "GameName", QString(60, 'g'));

    EnsureSessionRecords();

    // The first 40 of the 60 characters remain, and the call does not throw.
    EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Session" WHERE "ID"=1)").toText(), QString(40, 'g'));
}

// Two changes to files that already hold player names: strID is filled from the numeric ID, and
// the Name field is widened without losing its content.
TEST_F(SessionSchema, PlayerNamesKeepTheirNumbersAsTextAndNameFieldsTakeCipherText) {
    Database& db = useSession(SessionBuilder().mitchell(2).playerNumbers());
    // As an earlier scoring program left them: a narrow Name, a lookup list without strID.
    db.appendField("PlayerNumbers", FieldDef::text("Name", 18));
    db.execute(R"(UPDATE "PlayerNumbers" SET "Name"='Plain Name')");
    db.createTable({"PlayerNames", {FieldDef::longInt("ID"), FieldDef::text("Name", 18)}, {}});
    db.execute(R"(INSERT INTO "PlayerNames" ("ID", "Name") VALUES (123456, 'Ann'), (9, 'Bo'))");

    UpgradeSessionDatabase();

    // Sorted by the numeric ID, 9 comes before 123456; as text the order would be reversed. The
    // numbers are expected as plain digits without padding.
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("strID") FROM
                          (SELECT "strID" FROM "PlayerNames" ORDER BY "ID"))")
                  .toText(),
              "9,123456");
    EXPECT_EQ(db.tableDef("PlayerNumbers").field("Name")->size, PlayerNameFieldSize);
    // Two tables with four directions each make the eight rows.
    EXPECT_EQ(
        db.lookup(R"(SELECT count(*) FROM "PlayerNumbers" WHERE "Name"='Plain Name')").toInt32(),
        8);
    // The widest name there is: 18 characters of three UTF-8 bytes each.
    const QString name(18, QChar(0x20AC));
    // The character takes three bytes in UTF-8, so the plain name is 18 * 3 = 54 bytes, and its
    // enciphered form reaches EncipheredNameMaxLength exactly.
    const QString stored = EncryptText(name);
    EXPECT_EQ(stored.size(), EncipheredNameMaxLength);
    db.execute(R"(UPDATE "PlayerNumbers" SET "Name"=? WHERE "Table"=1 AND "Direction"='N')",
               {stored});
    // Deciphering what was stored gives the name back only if the field has not cut the cipher
    // text.
    EXPECT_EQ(DecryptText(db.lookup(R"(SELECT "Name" FROM "PlayerNumbers"
                                       WHERE "Table"=1 AND "Direction"='N')")
                              .toText()),
              name);
}

// A run that breaks off between adding strID and filling it must not leave a field that the next
// run takes for finished. Both databases with such a field go through the same steps.
TEST_F(SessionSchema, StrIdIsNeverLeftWithoutTheNumbersOfItsRows) {
    SettingsStore::save("WTCP", "Settings", "TMPlayerDBLocation", tmtest::tempRoot());
    const QString lookupFile = tmtest::tempRoot() + "/TMPlayerDB.mdb";
    {
        // The inner block closes this connection before the check runs on the file.
        Database lookup = Database::create(lookupFile);
        lookup.createTable(
            {"PlayerNameDatabase", {FieldDef::longInt("ID"), FieldDef::text("Name", 50)}, {}});
        lookup.execute(R"(INSERT INTO "PlayerNameDatabase" ("ID", "Name") VALUES (7, 'Ann'))");
    }
    Database& session = useSession(SessionBuilder().mitchell(2));
    session.createTable({"PlayerNames", {FieldDef::longInt("ID"), FieldDef::text("Name", 18)}, {}});
    session.execute(R"(INSERT INTO "PlayerNames" ("ID", "Name") VALUES (7, 'Ann'))");

    const struct {
        const char* list;
        QString file;
        QString table;
        // The session upgrade is wrapped because the refused update may come out as an exception,
        // whose number does not matter here. VerifyTMPlayerDBFile is called bare, so an exception
        // leaving it would fail the test.
        std::function<void()> upgrade;
    } cases[] = {
        {"session database", session.name(), "PlayerNames",
         [] { tmtest::errorNumberOf(UpgradeSessionDatabase); }},
        {"player lookup database", lookupFile, "PlayerNameDatabase", VerifyTMPlayerDBFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // The test's own connection is closed before each upgrade: the program refuses a
        // lookup database that this process holds open.
        const auto onFile = [&c](const QString& sql) {
            Database file = Database::open(c.file);
            file.execute(sql.arg(jet::quoted(c.table)));
        };
        // Filling the new field fails, as it would on a disk that has just become full.
        onFile(QStringLiteral(R"(CREATE TRIGGER "Refuse" BEFORE UPDATE ON %1
                                 BEGIN SELECT RAISE(ABORT, 'disk full'); END)"));
        c.upgrade();
        // The trigger has to go before the second run, which would otherwise be refused in the
        // same way.
        onFile(QStringLiteral(R"(DROP TRIGGER "Refuse")"));
        c.upgrade();
        // An empty strID here would mean that the second run found the field and skipped the
        // filling.
        EXPECT_EQ(Database::open(c.file)
                      .lookup(QStringLiteral(R"(SELECT "strID" FROM %1)").arg(jet::quoted(c.table)))
                      .toText(),
                  "7");
    }
}

TEST_F(SessionSchema, PlayerLookupDatabaseGetsItsTextNumbers) {
    const QString folder = tmtest::tempRoot();
    SettingsStore::save("WTCP", "Settings", "TMPlayerDBLocation", folder);
    VerifyTMPlayerDBFile(); // no file: nothing made, nothing logged
    EXPECT_FALSE(QFile::exists(folder + "/TMPlayerDB.mdb"));

    {
        Database lookup = Database::create(folder + "/TMPlayerDB.mdb");
        lookup.createTable(
            {"PlayerNameDatabase",
             {FieldDef::longInt("ID"), FieldDef::text("Name", 50), FieldDef::date("LastUpdate")},
             {{"IDIndex", {"ID"}}}});
        lookup.execute(R"(INSERT INTO "PlayerNameDatabase" ("ID", "Name") VALUES (42, 'Ann'))");
    }
    VerifyTMPlayerDBFile();
    // The second call finds the field and its index already there. It must neither fail nor write
    // to the error log, which is checked below.
    VerifyTMPlayerDBFile();
    {
        Database lookup = Database::open(folder + "/TMPlayerDB.mdb");
        EXPECT_EQ(lookup.lookup(R"(SELECT "strID" FROM "PlayerNameDatabase")").toText(), "42");
        const TableDef table = lookup.tableDef("PlayerNameDatabase");
        const IndexDef* index = table.index("strIDIndex");
        ASSERT_NE(index, nullptr);
        // Unique here, unlike the index of the same name on PlayerNames in the session database.
        EXPECT_TRUE(index->unique);
    }
    EXPECT_EQ(tmtest::logText("ErrLog.log"), "");

    // A file that is no database is reported in the log with error 3343; the call itself returns
    // normally.
    tmtest::writeTextFile(folder + "/TMPlayerDB.mdb", "not a database at all");
    VerifyTMPlayerDBFile();
    EXPECT_TRUE(tmtest::logText("ErrLog.log")
                    .contains("Proc=VerifyTMPlayerDBFile; ErrNr=3343; ErrDesc=Unrecognized"));
}

// The check opens the lookup file by the program's own name for writing: a link there, or a file
// with other names, may reach another file (the session, another user's); it is left as it is,
// with a line in the error log.
TEST_F(SessionSchema, PlayerLookupCheckLeavesALinkedNameAlone) {
    // A folder of its own, so that the file reached through the link lies outside the one the
    // setting names.
    const QString folder = tmtest::tempRoot() + "/lookup";
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsStore::save("WTCP", "Settings", "TMPlayerDBLocation", folder);
    const QString reached = tmtest::tempRoot() + "/reached.db";
    {
        Database other = Database::create(reached);
        // The table lacks strID, so the check would have something to add if it followed the link.
        other.createTable({"PlayerNameDatabase", {FieldDef::longInt("ID")}, {}});
    }
    const QString name = folder + "/TMPlayerDB.mdb";
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const QByteArray from = QFile::encodeName(reached);
        const QByteArray to = QFile::encodeName(name);
        // Both calls take the existing file first and the new name second. Without the link the
        // rest would prove nothing, so a failure ends the test.
        ASSERT_EQ(symbolic ? ::symlink(from.constData(), to.constData())
                           : ::link(from.constData(), to.constData()),
                  0);
        const auto bytes = [&reached] {
            QFile file(reached);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Comparing the raw bytes also catches a write that leaves the schema as it was.
        const QByteArray before = bytes();
        VerifyTMPlayerDBFile();
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(Database::open(reached).tableDef("PlayerNameDatabase").field("strID"));
        EXPECT_TRUE(tmtest::logText("ErrLog.log").contains(name + " is not checked"))
            << tmtest::logText("ErrLog.log").toStdString();
        // Removes the name and not the file behind it. The second pass needs the name free,
        // because link fails on one that exists.
        ASSERT_EQ(::unlink(to.constData()), 0);
    }
}
