// Opening, durability, statements, transactions, properties and file copies of the database layer.

#include "DbTestSupport.h"
#include "support/FileAccessAsUser.h"
#include "support/SessionLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tally::db;
namespace ErrorNumber = tally::ErrorNumber;
using dbtest::errorOf;

namespace {

void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

} // namespace

TEST(DatabaseOpen, ReportsMissingEmptyAndDamagedFilesAtTheOpen) {
    EXPECT_EQ(errorOf([] { Database::open(dbtest::path("missing.tsd")); }),
              ErrorNumber::DatabaseFileNotFound);

    writeBytes(dbtest::path("empty.tsd"), {});
    EXPECT_EQ(errorOf([] { Database::open(dbtest::path("empty.tsd")); }),
              ErrorNumber::UnrecognizedFormat);

    writeBytes(dbtest::path("text.tsd"), QByteArray(8192, 'x'));
    EXPECT_EQ(errorOf([] { Database::open(dbtest::path("text.tsd")); }),
              ErrorNumber::UnrecognizedFormat);

    // A real database with one of its table pages overwritten: found by the probe at the open,
    // and the open leaves the file as it was.
    dbtest::damagedDatabase(dbtest::path("damaged.tsd"));
    const QByteArray before = dbtest::fileBytes(dbtest::path("damaged.tsd"));
    EXPECT_EQ(errorOf([] { Database::open(dbtest::path("damaged.tsd")); }),
              ErrorNumber::UnrecognizedFormat);
    EXPECT_TRUE(dbtest::fileBytes(dbtest::path("damaged.tsd")) == before);
    EXPECT_EQ(errorOf([] { Database::create(dbtest::path("damaged.tsd")); }),
              ErrorNumber::DatabaseExists);
}

// The engine takes paths of 504 bytes at most (it keeps room for the "-journal" it names beside
// the file) and beyond that only says that it cannot open: the error says why.
TEST(DatabaseOpen, APathLongerThanTheEngineTakesIsNamedSo) {
    {
        Database db = dbtest::itemsDatabase();
        dbtest::addItem(db, "kept", 1);
    }
    // A path of `bytes` bytes, its folders made; no name in it longer than the file system takes.
    const auto pathOfLength = [](int bytes) {
        QString folder = dbtest::path("long");
        while (bytes - folder.toUtf8().size() > 250)
            folder += u'/' + QString(100, u'f');
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder + u'/' + QString(bytes - folder.toUtf8().size() - 5, u's') + ".tsd";
    };
    for (const int bytes : {504, 505, 512, 513}) {
        SCOPED_TRACE(bytes);
        const QString file = pathOfLength(bytes);
        ASSERT_EQ(file.toUtf8().size(), bytes);
        ASSERT_TRUE(QFile::copy(dbtest::path(), file));
        const QString named = QString("the path is %1 bytes long, longer than the 504 bytes the "
                                      "database engine takes")
                                  .arg(bytes);
        const auto refusal = [](const auto& action) {
            try {
                action();
            } catch (const tally::TmError& error) {
                return error.description();
            }
            return QString("opened");
        };
        const QString opened = refusal([&] {
            Database db = Database::open(file);
            EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");
        });
        ASSERT_TRUE(QFile::remove(file));
        const QString created = refusal([&] { Database::create(file); });
        if (bytes <= 504) {
            EXPECT_EQ(opened, "opened");
            EXPECT_EQ(created, "opened");
        } else {
            EXPECT_TRUE(opened.endsWith(named)) << opened.toStdString();
            EXPECT_TRUE(created.endsWith(named)) << created.toStdString();
            EXPECT_FALSE(QFile::exists(file));
        }
    }
}

// A file in write-ahead-log mode that this user may not write is read, and its open makes
// nothing beside it.
TEST(DatabaseOpen, AReadOnlyFileIsReadWithNothingMadeBesideIt) {
    {
        Database db = dbtest::itemsDatabase();
        dbtest::addItem(db, "kept", 1);
    }
    ASSERT_EQ(dbtest::fileBytes(dbtest::path()).mid(18, 2), QByteArray("\2\2")); // the log's mode
    QFile::setPermissions(dbtest::path(), QFile::ReadOwner);
    const tmtest::FileAccessAsUser asUser;
    {
        Database db = Database::open(dbtest::path());
        EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");
        EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "new", 2); }), ErrorNumber::ReadOnly);
    }
    EXPECT_EQ(QDir(dbtest::path(".")).entryList(QDir::Files), QStringList({"test.tsd"}));
}

TEST(DatabaseOpen, ExclusiveOpenIsRefusedWhileAnotherConnectionHasTheFile) {
    dbtest::itemsDatabase().close();
    {
        Database shared = Database::open(dbtest::path());
        EXPECT_EQ(errorOf([] { Database::open(dbtest::path(), OpenMode::Exclusive); }),
                  ErrorNumber::FileInUse);
        // Two shared opens go together.
        Database second = Database::open(dbtest::path());
        EXPECT_EQ(second.lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 0);
    }
    Database exclusive = Database::open(dbtest::path(), OpenMode::Exclusive);
    EXPECT_EQ(errorOf([] {
                  Database::open(dbtest::path(), OpenOptions{OpenMode::Shared, 50});
              }),
              ErrorNumber::FileInUse);
    exclusive.close();
    EXPECT_NO_THROW(Database::open(dbtest::path()));
}

TEST(DatabaseOpen, CommitsAreDurableAndConcurrentWritersWait) {
    Database db = dbtest::itemsDatabase();
    EXPECT_EQ(db.lookup("PRAGMA journal_mode").toText(), "wal");
    EXPECT_EQ(db.lookup("PRAGMA synchronous").toInt32(), 2); // FULL
    EXPECT_GT(db.lookup("PRAGMA busy_timeout").toInt32(), 0);

    // A writer holding the lock makes the other connection wait for its time-out, then fail
    // with the locked error; nothing of the failed statement is stored.
    Database other = Database::open(dbtest::path(), OpenOptions{OpenMode::Shared, 50});
    {
        Transaction writing(db);
        dbtest::addItem(db, "a", 1);
        EXPECT_EQ(errorOf([&] { dbtest::addItem(other, "b", 2); }), ErrorNumber::Locked);
        writing.commit();
    }
    dbtest::addItem(other, "b", 2);
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "a,b");
}

TEST(DatabaseStatements, TakeEveryValueAsABoundParameter) {
    Database db = dbtest::itemsDatabase();
    const QString name = QStringLiteral("x'); DROP TABLE \"Items\"; --");
    EXPECT_EQ(errorOf([&] { dbtest::addItem(db, name, 1); }), ErrorNumber::FieldTooSmall);
    dbtest::addItem(db, "it's", 1);
    EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Items")").toText(), "it's");
    EXPECT_EQ(db.lastInsertId(), 1);

    EXPECT_EQ(db.execute(R"(UPDATE "Items" SET "Qty"=? WHERE "Qty"=?)", {5, 1}), 1);
    EXPECT_EQ(db.recordsAffected(), 1);
    EXPECT_EQ(errorOf([&] { db.execute(R"(UPDATE "Items" SET "Qty"=? WHERE "Qty"=?)", {5}); }),
              ErrorNumber::TooFewParameters);
    // A second statement is refused, not run unseen.
    EXPECT_NE(errorOf([&] { db.execute(R"(DELETE FROM "Items"; DROP TABLE "Items")"); }), 0);
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 1);
    // Other engine errors keep the engine's text.
    try {
        db.execute(R"(SELECT "Nope" FROM "Items")");
        FAIL();
    } catch (const tally::TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::EngineError);
        EXPECT_TRUE(error.description().contains("no such column: Nope"));
    }
    EXPECT_EQ(errorOf([&] { db.execute(R"(SELECT * FROM "Nowhere")"); }),
              ErrorNumber::InputNotFound);
}

TEST(DatabaseStatements, ErrorTextsQuoteANameOnceHoweverTheStatementQuotedIt) {
    Database db = dbtest::itemsDatabase();
    db.execute(R"(CREATE TABLE "Odd""Name" ("A" INTEGER))");
    const struct {
        const char* statement;
        const char* text;
    } cases[] = {
        {R"(CREATE TABLE "Items" ("A" INTEGER))", "Table 'Items' already exists."},
        {R"(CREATE TABLE [Items] ("A" INTEGER))", "Table 'Items' already exists."},
        {R"(CREATE TABLE Items ("A" INTEGER))", "Table 'Items' already exists."},
        {R"(CREATE TABLE "Odd""Name" ("A" INTEGER))", "Table 'Odd\"Name' already exists."},
        {R"(CREATE VIEW "Items" AS SELECT 1)", "Table 'Items' already exists."},
    };
    for (const auto& c : cases) {
        try {
            db.execute(QString::fromUtf8(c.statement));
            ADD_FAILURE() << c.statement;
        } catch (const tally::TmError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::TableExists) << c.statement;
            EXPECT_EQ(error.description(), QString::fromUtf8(c.text)) << c.statement;
        }
    }
}

TEST(DatabaseTransactions, RollBackUnlessCommittedAndNestAsSavepoints) {
    Database db = dbtest::itemsDatabase();
    {
        Transaction outer(db);
        dbtest::addItem(db, "kept", 1);
        {
            Transaction inner(db);
            dbtest::addItem(db, "undone", 2);
        } // not committed: rolled back to the savepoint
        outer.commit();
    }
    {
        Transaction dropped(db);
        dbtest::addItem(db, "lost", 3);
        EXPECT_THROW(dbtest::addItem(db, "kept", 4), DaoError); // duplicate key
    }
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "kept");
}

TEST(DatabaseTransactions, EndWithTheHandleTheyBeganOnWhenItIsReplaced) {
    Database db = dbtest::itemsDatabase();
    dbtest::itemsDatabase(dbtest::path("other.tsd")).close();
    {
        Transaction open(db);
        dbtest::addItem(db, "lost", 1);
        db = Database::open(dbtest::path("other.tsd")); // the first connection goes
        EXPECT_EQ(errorOf([&] { open.commit(); }), ErrorNumber::ObjectClosed);
    } // the rollback of a connection that has gone does nothing
    {
        Transaction replaced(db);
        db = Database::open(dbtest::path());
    }
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 0);
    // The replacing handle works on, outside any transaction.
    Transaction next(db);
    dbtest::addItem(db, "kept", 2);
    next.commit();
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "kept");
}
// Commits in the scope do not wait for the disk but are in the file for every connection at
// once; after the scope, and for a transaction around it, commits wait for the disk again.
TEST(DatabaseTransactions, UnsyncedCommitsLastAsLongAsTheirScope) {
    Database db = dbtest::itemsDatabase();
    const auto synchronous = [&db] { return db.lookup("PRAGMA synchronous").toInt32(); };
    constexpr int Normal = 1;
    constexpr int Full = 2;
    EXPECT_EQ(synchronous(), Full);
    {
        const UnsyncedCommits unsynced(db);
        EXPECT_EQ(synchronous(), Normal);
        dbtest::addItem(db, "noted", 1);
        EXPECT_EQ(
            Database::open(dbtest::path()).lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 1);
    }
    EXPECT_EQ(synchronous(), Full);
    {
        Transaction transaction(db);
        const UnsyncedCommits unsynced(db);
        EXPECT_EQ(synchronous(), Full);
        dbtest::addItem(db, "stored", 2);
        transaction.commit();
    }
    EXPECT_EQ(synchronous(), Full);
}

TEST(DatabaseProperties, AppendKeepsAnExistingValueAndSetChangesIt) {
    Database db = dbtest::itemsDatabase();
    EXPECT_FALSE(db.property("SessionStatus"));
    EXPECT_EQ(errorOf([&] { db.setProperty("SessionStatus", 1); }), ErrorNumber::ItemNotFound);
    db.appendProperty({"SessionStatus", 3, 3});
    EXPECT_EQ(errorOf([&] {
                  db.appendProperty({"sessionstatus", 3, 0});
              }),
              ErrorNumber::NameExists);
    EXPECT_EQ(db.property("SESSIONSTATUS")->value.toInt(), 3);
    db.setProperty("SessionStatus", 4);
    const QByteArray stamp(32, '\x07');
    db.appendProperty({"ServerStatus", 9, stamp});
    db.close();

    Database again = Database::open(dbtest::path());
    EXPECT_EQ(again.property("SessionStatus")->value.toInt(), 4);
    EXPECT_EQ(again.property("SessionStatus")->type, 3);
    EXPECT_EQ(again.property("ServerStatus")->value.toByteArray(), stamp);
    EXPECT_EQ(errorOf([&] { again.setProperty("Missing", 1); }), ErrorNumber::ItemNotFound);
    EXPECT_FALSE(again.property("Version")->value.toString().isEmpty());
    EXPECT_TRUE(again.hasTable("MSysDbProperties"));
}

TEST(DatabaseFiles, CompactNeedsTheFileAloneAndCopyWorksWhileOpen) {
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "a", 1);
    dbtest::addItem(db, "b", 2);
    db.execute(R"(DELETE FROM "Items" WHERE "Name"=?)", {"b"});

    db.copyTo(dbtest::path("copy.tsd"));
    EXPECT_EQ(errorOf([&] { db.copyTo(dbtest::path("copy.tsd")); }), ErrorNumber::DatabaseExists);
    EXPECT_EQ(errorOf([] { Database::compact(dbtest::path(), dbtest::path("small.tsd")); }),
              ErrorNumber::FileInUse);
    EXPECT_FALSE(QFile::exists(dbtest::path("small.tsd")));
    db.close();

    Database::compact(dbtest::path(), dbtest::path("small.tsd"));
    for (const char* name : {"copy.tsd", "small.tsd"}) {
        Database copy = Database::open(dbtest::path(name));
        EXPECT_EQ(copy.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "a") << name;
        // The AutoNumber goes on after the highest ID ever given, as in the original.
        dbtest::addItem(copy, "c", 3);
        EXPECT_EQ(copy.lastInsertId(), 3) << name;
    }
}

TEST(DatabaseFiles, CompactInPlaceReplacesTheFileOnlyWhenNobodyHasItOpen) {
    {
        Database db = dbtest::itemsDatabase();
        for (int i = 0; i < 2000; ++i)
            dbtest::addItem(db, QString::number(i), i);
        db.execute(R"(DELETE FROM "Items" WHERE "Qty">0)");
    }
    QFile::setPermissions(dbtest::path(), QFile::ReadOwner | QFile::WriteOwner);
    const QFile::Permissions permissions = QFile::permissions(dbtest::path());
    const qint64 before = QFileInfo(dbtest::path()).size();
    {
        Database other = Database::open(dbtest::path());
        EXPECT_EQ(errorOf([] { Database::compactInPlace(dbtest::path()); }),
                  ErrorNumber::FileInUse);
    }
    EXPECT_EQ(QFileInfo(dbtest::path()).size(), before);

    // The copy of a compaction that was cut off goes with the next one.
    tmtest::writeTextFile(dbtest::path("test.tsd.compacting"), "the copy of a cut-off compaction");
    Database::compactInPlace(dbtest::path());
    EXPECT_LT(QFileInfo(dbtest::path()).size(), before);
    EXPECT_EQ(QFile::permissions(dbtest::path()), permissions);
    EXPECT_EQ(QDir(dbtest::path(".")).entryList(QDir::Files), QStringList({"test.tsd"}));
    Database db = Database::open(dbtest::path());
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "0");
    dbtest::addItem(db, "new", 1);
    EXPECT_EQ(db.lastInsertId(), 2001);
}

TEST(DatabaseFiles, CompactInPlaceMendsAFileTheOpenRefuses) {
    {
        Database db = dbtest::itemsDatabase();
        dbtest::addItem(db, "kept", 1);
    }
    // A wrong count of free pages in the file header.
    {
        QFile file(dbtest::path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(36);
        file.write(QByteArray::fromHex("00000007"));
    }
    EXPECT_EQ(errorOf([] { Database::open(dbtest::path()); }), ErrorNumber::UnrecognizedFormat);
    Database::compactInPlace(dbtest::path());
    Database db = Database::open(dbtest::path());
    EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");

    tmtest::writeTextFile(dbtest::path("junk.tsd"), "not a database, just some text");
    EXPECT_EQ(errorOf([] { Database::compactInPlace(dbtest::path("junk.tsd")); }),
              ErrorNumber::UnrecognizedFormat);
}

TEST(DatabaseFiles, CompactInPlaceLeavesAFileItCannotRescueAsItWas) {
    for (const bool rollbackJournal : {false, true}) {
        const QString file = dbtest::path(rollbackJournal ? "journal.tsd" : "wal.tsd");
        dbtest::damagedDatabase(file, rollbackJournal);
        tmtest::writeTextFile(file + ".compacting", "the copy of a cut-off compaction");
        const QByteArray before = dbtest::fileBytes(file);
        EXPECT_EQ(errorOf([&] { Database::compactInPlace(file); }), ErrorNumber::DamagedDatabase);
        EXPECT_TRUE(dbtest::fileBytes(file) == before) << file.toStdString();
    }
    EXPECT_EQ(QDir(dbtest::path(".")).entryList(QDir::Files),
              QStringList({"journal.tsd", "wal.tsd"}));
}

TEST(DatabaseFiles, ClosingEndsTheRecordsetsOnIt) {
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "a", 1);
    Recordset rs = db.openForwardOnly(R"(SELECT * FROM "Items")");
    db.close();
    EXPECT_EQ(errorOf([&] { rs.moveNext(); }), ErrorNumber::ObjectClosed);
    EXPECT_EQ(errorOf([&] { db.execute("SELECT 1"); }), ErrorNumber::ObjectClosed);
}

// Closing any descriptor of a file drops every lock the process holds on it: looking at an
// open file under another of its names, or copying it, must go through the engine.
TEST(DatabaseFiles, OpeningAnOpenFileUnderAnotherNameOrCopyingItKeepsItsLocks) {
    Database database = dbtest::itemsDatabase();
    database.execute(QStringLiteral("INSERT INTO Items (Name) VALUES ('kept')"));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(dbtest::path()));
    const QString link = dbtest::path(QStringLiteral("other name.tsd"));
    ASSERT_TRUE(QFile::link(dbtest::path(), link));
    OpenOptions options;
    options.requiredTables = {QStringLiteral("Items")};
    Database::open(link, options).close();
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(dbtest::path()));
    database.copyTo(dbtest::path(QStringLiteral("copy.tsd")));
    EXPECT_TRUE(tmtest::HoldsDatabaseLocks(dbtest::path()));
}

// A file with a rollback journal is judged on a private copy in the temporary folder; the copy
// a killed process left there is removed at the next start, while a living process's is kept.
TEST(DatabaseFiles, APrivateCopyLeftByAKilledProcessIsRemoved) {
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const QString temporary = QDir::tempPath();
    const QString left = temporary + QString("/tallymaker-judged-%1-AbCdEf").arg(dead);
    const QString living = temporary + QString("/tallymaker-judged-%1-GhIjKl").arg(::getpid());
    for (const QString& folder : {left, living}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(folder + "/judged.tsd", QByteArray(4096, 'x'));
    }
    Database::removeStaleCopies();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(living + "/judged.tsd"));
    QDir(living).removeRecursively();
}
