// Opening, durability, statements, transactions, properties and file copies of the database layer.

#include "DbTestSupport.h"
#include "fixtures/FaultyDisk.h"
#include "platform/LongStep.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "platform/db/LockWait.h"
#include "platform/db/PrivateStoreAside.h"
#include "support/DrivenClock.h"
#include "support/FileAccessAsUser.h"
#include "support/FileSizeLimit.h"
#include "support/LeftCopies.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>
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

// While it lives, files are opened as on a file system that shares no memory between processes
// (some network folders): the engine cannot keep a file in the log's mode there, and syncs each
// commit itself.
class NoSharedMemory {
public:
    NoSharedMemory() : m_vfs(*sqlite3_vfs_find(nullptr)) {
        real() = sqlite3_vfs_find(nullptr);
        m_vfs.zName = "tm-no-shared-memory";
        m_vfs.xOpen = &NoSharedMemory::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~NoSharedMemory() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(real(), 1);
    }
    NoSharedMemory(const NoSharedMemory&) = delete;
    NoSharedMemory& operator=(const NoSharedMemory&) = delete;

private:
    static sqlite3_vfs*& real() {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    // The file's own methods, without those of shared memory.
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        const int rc = real()->xOpen(real(), name, file, flags, out);
        if (rc != SQLITE_OK || !file->pMethods)
            return rc;
        static std::mutex mutex;
        static std::map<const sqlite3_io_methods*, sqlite3_io_methods> withoutSharing;
        const std::lock_guard lock(mutex);
        auto [methods, added] = withoutSharing.try_emplace(file->pMethods, *file->pMethods);
        methods->second.iVersion = 1;
        file->pMethods = &methods->second;
        return rc;
    }

    sqlite3_vfs m_vfs;
};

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

// The refused open of a damaged file leaves nothing beside it that it made (the engine's log and
// its index, which the next program would take for another's).
TEST(DatabaseOpen, ARefusedDamagedFileLeavesNoCompanionItMade) {
    const struct {
        const char* damage;
        qint64 at;
        QByteArray bytes;
        QStringList requiredTables;
    } cases[] = {
        {"a table page overwritten", 3 * 4096, QByteArray(4096, '\x5a'), {}},
        {"the same, opened for its tables", 3 * 4096, QByteArray(4096, '\x5a'), {"Items"}},
        {"the schema page overwritten", 100, QByteArray(3996, '\x5a'), {}},
        {"the header's page size", 16, QByteArray("\x00\x03", 2), {}},
        {"the file cut short", -1, {}, {}},
    };
    int folderNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const QDir folder(dbtest::path(QString::number(++folderNumber)));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        const QString file = folder.filePath("damaged.tsd");
        dbtest::damagedDatabase(file);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::ReadWrite));
            if (c.at < 0)
                out.resize(out.size() - 1000);
            else if (out.seek(c.at))
                out.write(c.bytes);
        }
        const QStringList alone = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        ASSERT_EQ(alone, QStringList{"damaged.tsd"});
        EXPECT_NE(
            errorOf([&] { Database::open(file, OpenOptions{.requiredTables = c.requiredTables}); }),
            0);
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System), alone);
    }
}

// The engine takes paths of 504 bytes at most (it keeps room for the "-journal" it names beside
// the file) and beyond that only says that it cannot open: the error (3000) says why. The limit
// is on the bytes of the absolute path: an accented name has fewer characters than bytes, and a
// relative path is shorter than the one the engine is given.
TEST(DatabaseOpen, APathLongerThanTheEngineTakesIsNamedSo) {
    {
        Database db = dbtest::itemsDatabase();
        dbtest::addItem(db, "kept", 1);
    }
    const QString base = dbtest::path("long");
    // A path of `bytes` bytes, its folders made, its file's name of `filler`; no name in it
    // longer than the file system takes.
    const auto pathOfLength = [&base](int bytes, QChar filler) {
        QString folder = base;
        while (bytes - folder.toUtf8().size() > 250)
            folder += u'/' + QString(100, u'f');
        EXPECT_TRUE(QDir().mkpath(folder));
        const int room = bytes - int(folder.toUtf8().size()) - 5; // the "/" and ".tsd"
        const int width = int(QString(filler).toUtf8().size());
        return folder + u'/' + QString(room / width, filler) + QString(room % width, u's') + ".tsd";
    };
    struct Refusal {
        long number = 0;
        QString description = "opened";
    };
    const auto refusal = [](const auto& action) {
        try {
            action();
        } catch (const tally::TmError& error) {
            return Refusal{error.number(), error.description()};
        }
        return Refusal{};
    };
    const struct {
        int bytes;
        QChar filler;
        bool relative; // given relative to the current folder
    } cases[] = {
        {504, u's', false},      {505, u's', false},      {512, u's', false}, {513, u's', false},
        {504, u'\u00e9', false}, {505, u'\u00e9', false}, {504, u's', true},  {505, u's', true},
    };
    const QString current = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 bytes of '%2'%3")
                         .arg(c.bytes)
                         .arg(c.filler)
                         .arg(c.relative ? ", relative" : "")
                         .toStdString());
        const QString absolute = pathOfLength(c.bytes, c.filler);
        ASSERT_EQ(absolute.toUtf8().size(), c.bytes);
        ASSERT_TRUE(QFile::copy(dbtest::path(), absolute));
        const QString file = c.relative ? QDir(base).relativeFilePath(absolute) : absolute;
        if (c.relative || c.filler != u's') {
            ASSERT_LE(file.size(), 504); // shorter as given, or counted in characters
        }
        ASSERT_TRUE(QDir::setCurrent(base));
        const QString named = QString("the path is %1 bytes long, longer than the 504 bytes the "
                                      "database engine takes")
                                  .arg(c.bytes);
        const Refusal opened = refusal([&] {
            Database db = Database::open(file);
            EXPECT_EQ(db.lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");
        });
        ASSERT_TRUE(QFile::remove(absolute));
        const Refusal created = refusal([&] { Database::create(file); });
        ASSERT_TRUE(QDir::setCurrent(current));
        if (c.bytes <= 504) {
            EXPECT_EQ(opened.description, "opened");
            EXPECT_EQ(created.description, "opened");
            QFile::remove(absolute);
        } else {
            for (const Refusal& refused : {opened, created}) {
                EXPECT_EQ(refused.number, ErrorNumber::EngineError);
                EXPECT_TRUE(refused.description.endsWith(named))
                    << refused.description.toStdString();
            }
            EXPECT_FALSE(QFile::exists(absolute));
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

// In the scope a statement gives up on another connection's lock after the scope's wait; after
// it the connection waits as long as it was opened to wait.
TEST(DatabaseOpen, ALockWaitLimitHoldsForItsScopeOnly) {
    Database db = dbtest::itemsDatabase();
    const auto wait = [&db] { return db.lookup("PRAGMA busy_timeout").toInt32(); };
    const int opened = wait();
    ASSERT_GT(opened, 1000);
    Database other = Database::open(dbtest::path());
    {
        const LockWait::Limit limit(db, 20);
        EXPECT_EQ(wait(), 20);
        Transaction writing(other);
        EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "b", 2); }), ErrorNumber::Locked);
    }
    EXPECT_EQ(wait(), opened);
    dbtest::addItem(db, "b", 2);
}

// How the wait is shown, recorded.
class RecordedShowing final : public LockWait::Display {
public:
    void shown() override { calls << "shown"; }
    void hidden() override { calls << "hidden"; }
    QStringList calls;
};

// On the window's thread a statement that meets another connection's write lock does not wait in
// the engine: the window waits, shown, with its timers running but the main loop's ticks held, and
// the statement goes through once the lock is let go. A transaction's begin waits so too.
TEST(DatabaseLocks, OnTheWindowsThreadTheWindowWaitsForAnotherWritersLock) {
    Database db = dbtest::itemsDatabase();
    Database other = Database::open(dbtest::path());
    RecordedShowing showing;
    const LockWait::Display::ScopedInstall showingInstalled(showing);
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction);
        auto writing = std::make_unique<Transaction>(other);
        QStringList seenInside;
        QTimer::singleShot(0, &tmtest::testScope(), [&] {
            seenInside << tally::LongStep::current()
                       << QString::number(tally::LongStep::ticksHeld());
            writing->commit();
        });
        if (transaction) {
            Transaction mine(db);
            dbtest::addItem(db, "t", 1);
            mine.commit();
        } else {
            dbtest::addItem(db, "a", 1);
        }
        EXPECT_EQ(seenInside, QStringList({"the wait for the scoring program's lock", "1"}));
        EXPECT_EQ(showing.calls, QStringList({"shown", "hidden"}));
        showing.calls.clear();
    }
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "a,t");
}

// The window's wait for another program's lock is measured by the program's clock: a lock let go
// at once costs under 200 ms of it; one held throughout ends with the lock error once about a
// second of it has passed, the window's loop running meanwhile. A timer of the test moves the
// clock on, twice as fast as it runs: a wait in the engine, a longer bound, or one wait for the
// whole second would each show on the clock.
TEST(DatabaseLocks, TheWindowWaitsForALockAboutASecondByTheProgramsClock) {
    Database db = dbtest::itemsDatabase();
    Database other = Database::open(dbtest::path());
    tmtest::DrivenClock clock;
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo);
        auto writing = std::make_unique<Transaction>(other);
        int fired = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
            ++fired;
            clock.advanceMs(10);
            if (letGo)
                writing.reset();
        });
        driver.start(5);
        const tally::WindowWait::EndsWaits driving(driver); // the other program and the clock
        // The commit's wait for the disk, long on a loaded one, is not the lock's.
        const UnsyncedCommits unsynced(db);
        const qint64 began = clock.steadyMs();
        const long error = errorOf([&] { dbtest::addItem(db, letGo ? "free" : "held", 1); });
        const qint64 cost = clock.steadyMs() - began;
        driver.stop();
        EXPECT_GT(fired, 0) << "no timer ran inside the wait";
        if (letGo) {
            EXPECT_EQ(error, 0);
            EXPECT_LT(cost, 200);
        } else {
            EXPECT_EQ(error, ErrorNumber::Locked);
            EXPECT_GE(cost, 1000);
            EXPECT_LT(cost, 1500);
        }
    }
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText(), "free");
}

// Inside an Uncapped scope the window waits out the whole of the database's limit, not a second:
// a lock held throughout ends with the lock error once the limit has passed by the program's
// clock; the scope's end brings the cap back.
TEST(DatabaseLocks, AnUncappedWaitLastsTheWholeLimit) {
    Database db = dbtest::itemsDatabase();
    Database other = Database::open(dbtest::path());
    tmtest::DrivenClock clock;
    const LockWait::Limit limit(db, 3000);
    const Transaction writing(other);
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] { clock.advanceMs(20); });
    driver.start(5);
    for (const bool uncapped : {true, false}) {
        SCOPED_TRACE(uncapped);
        std::optional<LockWait::Uncapped> scope;
        if (uncapped)
            scope.emplace();
        const qint64 began = clock.steadyMs();
        EXPECT_EQ(errorOf([&] { dbtest::addItem(db, "held", 1); }), ErrorNumber::Locked);
        const qint64 cost = clock.steadyMs() - began;
        EXPECT_GE(cost, uncapped ? 3000 : 1000);
        EXPECT_LT(cost, uncapped ? 3500 : 1500);
    }
}

// Work that meets another program's lock where the engine does not wait (a copy of the database)
// waits between its tries as a statement does: on the window's thread shown, with the timers
// running and the main loop's ticks held; elsewhere unseen, in the engine's sleep.
TEST(DatabaseLocks, ARetryWaitsAsAStatementDoes) {
    RecordedShowing showing;
    const LockWait::Display::ScopedInstall showingInstalled(showing);
    const auto triesUntilOver = [] {
        LockWait wait(50);
        int tries = 0;
        while (wait.next())
            ++tries;
        return tries;
    };
    QStringList seenInside;
    QTimer::singleShot(0, &tmtest::testScope(), [&] {
        seenInside << tally::LongStep::current() << QString::number(tally::LongStep::ticksHeld());
    });
    EXPECT_GE(triesUntilOver(), 1);
    EXPECT_EQ(seenInside, QStringList({"the wait for the scoring program's lock", "1"}));
    EXPECT_EQ(showing.calls, QStringList({"shown", "hidden"}));

    showing.calls.clear();
    int elsewhere = 0;
    std::thread([&] { elsewhere = triesUntilOver(); }).join();
    EXPECT_GE(elsewhere, 1);
    EXPECT_EQ(showing.calls, QStringList());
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
// once; after the scope, and for a transaction around it, a commit is on the disk when it
// returns, through one sync: its log's.
TEST(DatabaseTransactions, UnsyncedCommitsLastAsLongAsTheirScope) {
    tmtest::FaultyDisk disk;
    Database db = dbtest::itemsDatabase();
    const auto logSyncsOf = [&disk](const std::function<void()>& work) {
        const int before = disk.logSyncs();
        work();
        return disk.logSyncs() - before;
    };
    {
        const UnsyncedCommits unsynced(db);
        EXPECT_EQ(logSyncsOf([&] { dbtest::addItem(db, "noted", 1); }), 0);
        EXPECT_EQ(
            Database::open(dbtest::path()).lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 1);
    }
    const int syncsBefore = disk.syncs();
    EXPECT_EQ(logSyncsOf([&] { dbtest::addItem(db, "synced", 2); }), 1);
    EXPECT_EQ(disk.syncs() - syncsBefore, 1) << "a commit waits for more than its log's sync";
    {
        Transaction transaction(db);
        const UnsyncedCommits unsynced(db);
        dbtest::addItem(db, "stored", 3);
        EXPECT_EQ(logSyncsOf([&] { transaction.commit(); }), 1);
    }
}

// The window's thread never waits for the disk, inside the engine or out: every road that syncs
// (a new file, a commit, a store's commit, the switch of a file into the log's mode, a long log
// copied into the file, the close of the last connection, which copies the log and removes it,
// a copy of the open file (Save as), a compaction, a settings save) syncs on the thread of the
// disk's door, and still syncs.
TEST(DatabaseDurability, NoRoadSyncsOnTheWindowsThreadAndEachStillSyncs) {
    ASSERT_TRUE(tally::WindowWait::onWindowThread());
    tmtest::FaultyDisk disk;
    const auto rollbackFile = [](const char* name) {
        const QString path = dbtest::path(name);
        { Database made = dbtest::itemsDatabase(path); }
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        return path;
    };
    const QString rollback = rollbackFile("rollback.tsd");
    const QString keptOut = rollbackFile("kept-out.tsd");
    Database db;
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Road> roads{
        {"a new file with a table", [&] { db = dbtest::itemsDatabase(); }},
        {"a long log copied into the file",
         [&] {
             db.execute(R"(CREATE TABLE "Filler" ("Bytes" BLOB))");
             db.execute(R"(INSERT INTO "Filler" VALUES (zeroblob(?)))", {6 * 1024 * 1024});
             EXPECT_GT(QFileInfo(dbtest::path()).size(), 6 * 1024 * 1024);
         }},
        {"a statement's commit", [&] { dbtest::addItem(db, "one", 1); }},
        {"a transaction's commit",
         [&] {
             Transaction transaction(db);
             dbtest::addItem(db, "two", 2);
             transaction.commit();
         }},
        {"the close of the last connection",
         [&] {
             db.close();
             EXPECT_FALSE(QFileInfo::exists(dbtest::path() + "-wal"));
         }},
        {"a file switched into the log's mode",
         [&] {
             Database switched = Database::open(rollback);
             EXPECT_EQ(switched.lookup("PRAGMA journal_mode").toText(), "wal");
         }},
        {"a store's commit",
         [&] {
             OpenedPrivateStore store = openPrivateStoreOrSetAside(
                 tally::DataFolder() + "/Kept.db",
                 {TableDef{
                     QStringLiteral("Kept"), {FieldDef::text(QStringLiteral("Name"), 10)}, {}}});
             Transaction transaction(store.database);
             store.database.execute(R"(INSERT INTO "Kept" ("Name") VALUES (?))", {"kept"});
             transaction.commit();
         }},
        {"a copy of the open file",
         [&] {
             Database open = Database::open(dbtest::path());
             open.copyTo(dbtest::path("copy.tsd"));
             EXPECT_EQ(Database::open(dbtest::path("copy.tsd")).tableNames(), open.tableNames());
         }},
        {"commits on a file the engine keeps out of the log's mode",
         [&] {
             const NoSharedMemory noSharedMemory;
             Database kept = Database::open(keptOut);
             ASSERT_EQ(kept.lookup("PRAGMA journal_mode").toText(), "delete");
             const QString count = R"(SELECT count(*) FROM "Items")";
             const int before = kept.lookup(count).toInt32();
             dbtest::addItem(kept, "kept", 4);
             Transaction transaction(kept);
             dbtest::addItem(kept, "kept too", 5);
             transaction.commit();
             EXPECT_EQ(kept.lookup(count).toInt32(), before + 2);
         }},
        {"a compaction", [&] { Database::compact(rollback, dbtest::path("compacted.tsd")); }},
        {"a compaction in place", [&] { Database::compactInPlace(rollback); }},
        {"a settings save",
         [&] { tally::SettingsStore::save("WTCP", "Settings", "Language", "3"); }},
    };
    for (const Road& road : roads) {
        const int here = disk.syncsOnThisThread() + disk.fileSyncsOnThisThread();
        const int all = disk.syncs() + disk.fileSyncs();
        road.run();
        EXPECT_EQ(disk.syncsOnThisThread() + disk.fileSyncsOnThisThread(), here) << road.name;
        EXPECT_GT(disk.syncs() + disk.fileSyncs(), all) << road.name << " made nothing durable";
    }
}

// A commit whose sync the system refuses is told by what the system said: a full disk as 3026,
// a volume that takes no writes as 3027, anything else as 3043, each with what failed and the
// system's own words, never the engine's "disk I/O error" for a full disk; the next commit after
// the disk recovered goes through.
TEST(DatabaseDurability, AFailedSyncIsToldAsWhatTheSystemSaid) {
    tmtest::FaultyDisk disk;
    Database db = dbtest::itemsDatabase();
    const struct {
        int systemError;
        long number;
        const char* said;
    } cases[] = {
        {ENOSPC, ErrorNumber::DiskFull, "Not enough space on disk"},
        {EDQUOT, ErrorNumber::DiskFull, "Not enough space on disk"},
        {EROFS, ErrorNumber::ReadOnly, "Cannot update. Database or object is read-only"},
        {EIO, ErrorNumber::DiskError, "Disk or network error"},
    };
    int added = 0;
    for (const auto& c : cases) {
        const QString systemWords = QString::fromLocal8Bit(std::strerror(c.systemError));
        disk.failSyncsWith(c.systemError);
        try {
            dbtest::addItem(db, QStringLiteral("refused%1").arg(added), 0);
            ADD_FAILURE() << c.said << ": the commit went through";
        } catch (const tally::TmError& error) {
            const QString told = error.description();
            EXPECT_EQ(error.number(), c.number) << told.toStdString();
            EXPECT_TRUE(told.startsWith(c.said)) << told.toStdString();
            EXPECT_TRUE(told.contains("could not be synced to the disk: " + systemWords))
                << told.toStdString();
            if (c.systemError != EIO) {
                EXPECT_FALSE(told.contains("I/O")) << told.toStdString();
            }
        }
        disk.failSyncsWith(0);
        ++added;
        dbtest::addItem(db, QStringLiteral("stored%1").arg(added), added);
    }
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items" WHERE "Name" LIKE 'stored%')").toInt32(),
              added);
}

// A write probe reaches the disk while its transaction is open, so it meets what a smaller
// commit meets: a disk that cannot grow the file's log, another connection's lock. It leaves
// nothing in the file, neither after it nor in the files a kill in its middle leaves, and the
// connection writes on once the condition clears.
TEST(DatabaseTransactions, AWriteProbeMeetsWhatACommitWouldAndLeavesNothing) {
    constexpr qint64 kProbe = 256 * 1024;
    Database db = dbtest::itemsDatabase();
    dbtest::addItem(db, "kept", 1);
    db.execute(R"(CREATE TABLE "Filler" ("Bytes" BLOB))");
    const QStringList tables = db.tableNames();
    const auto items = [](Database& in) {
        return in.lookup(R"(SELECT group_concat("Name") FROM "Items")").toText();
    };
    const QString wal = dbtest::path() + "-wal";
    {
        // A log that cannot grow past its end, as on a full disk.
        const tmtest::FileSizeLimit full(rlim_t(QFileInfo(wal).size() + 100));
        const long commitError = errorOf([&] {
            Transaction commit(db);
            db.execute(R"(INSERT INTO "Filler" VALUES (zeroblob(?)))", {kProbe / 8});
            commit.commit();
        });
        EXPECT_TRUE(commitError == ErrorNumber::DiskFull || commitError == ErrorNumber::DiskError)
            << commitError;
        EXPECT_EQ(errorOf([&] { db.proveWritable(kProbe); }), commitError);
    }
    {
        Database other = Database::open(dbtest::path());
        Transaction otherWrites(other);
        const LockWait::Limit limit(db, 20);
        EXPECT_EQ(errorOf([&] { db.proveWritable(kProbe); }), ErrorNumber::Locked);
    }

    const qint64 logged = QFileInfo(wal).size();
    db.proveWritable(kProbe);
    EXPECT_GT(QFileInfo(wal).size(), logged + kProbe / 2);
    EXPECT_EQ(db.tableNames(), tables);
    // The file and its log as a kill right after the probe's writes would leave them.
    const QString copy = dbtest::path("killed.tsd");
    ASSERT_EQ(QProcess::execute("cp", {dbtest::path(), copy}), 0);
    ASSERT_EQ(QProcess::execute("cp", {wal, copy + "-wal"}), 0);
    {
        Database killed = Database::open(copy);
        EXPECT_EQ(killed.tableNames(), tables);
        EXPECT_EQ(items(killed), "kept");
    }
    dbtest::addItem(db, "later", 2);
    EXPECT_EQ(items(db), "kept,later");
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Filler")").toInt32(), 0);
}

// An unsynced commit reaches the disk through the sync taken apart from it, run on another
// thread while the database's own thread goes on with its statements; a sync the disk refuses,
// or one after the database closed, raises.
TEST(DatabaseTransactions, ADiskSyncPutsUnsyncedCommitsOnTheDiskFromAnotherThread) {
    tmtest::FaultyDisk disk;
    Database db = dbtest::itemsDatabase();
    const DiskSync sync(db);
    {
        const UnsyncedCommits unsynced(db);
        const int before = disk.logSyncs();
        dbtest::addItem(db, "noted", 1);
        EXPECT_EQ(disk.logSyncs(), before) << "the commit waited for the disk";
    }
    const int before = disk.logSyncs();
    std::thread elsewhere(sync);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "Items")").toInt32(), 1);
    elsewhere.join();
    EXPECT_EQ(disk.logSyncs(), before + 1);

    disk.fail(tmtest::FaultyDisk::Fault::SyncError);
    EXPECT_EQ(errorOf(sync), tally::ErrorNumber::DiskError);
    disk.fail(tmtest::FaultyDisk::Fault::None);
    db.close();
    EXPECT_EQ(errorOf(sync), tally::ErrorNumber::ObjectClosed);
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

// No copy of the database is made through a symbolic link planted at the copy's name, even one
// that points nowhere: the engine would make the copy where the link points, and a compaction
// would then rename the link into the file's place. The compaction in place removes what is left
// at its own copy's name first, a link too, and goes on. A link on the way to the copy's folder
// is the director's choice, and is followed.
TEST(DatabaseFiles, NoCopyIsMadeThroughALinkAtItsName) {
    const QString file = dbtest::path();
    struct Road {
        const char* name;
        QString copy; // the copy's name, where the link is planted
        std::function<void(const QString& copy)> make;
        long error;     // what the road gives with the link there
        bool copyStays; // the copy stays under its name (else it replaces the file)
    };
    const std::vector<Road> roads{
        {"copy of the open file", "copy.tsd",
         [&](const QString& copy) { Database::open(file).copyTo(copy); },
         ErrorNumber::DatabaseExists, true},
        {"compaction to a new file", "small.tsd",
         [&](const QString& copy) { Database::compact(file, copy); }, ErrorNumber::DatabaseExists,
         true},
        {"compaction through a copy", "backup.tsd",
         [&](const QString& copy) { Database::compactThrough(file, copy); },
         ErrorNumber::DatabaseExists, false},
        {"compaction in place", "test.tsd.compacting",
         [&](const QString&) { Database::compactInPlace(file); }, 0, false},
    };
    {
        Database db = dbtest::itemsDatabase();
        dbtest::addItem(db, "kept", 1);
    }
    ASSERT_TRUE(QDir().mkpath(dbtest::path("elsewhere")));
    ASSERT_TRUE(QFile::link(dbtest::path("elsewhere"), dbtest::path("linked")));
    const QString outside = dbtest::path("elsewhere/outside.tsd");
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const QString copy = dbtest::path(road.copy);
        ASSERT_TRUE(QFile::link(outside, copy));
        EXPECT_EQ(errorOf([&] { road.make(copy); }), road.error);
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(QFileInfo(copy).isSymLink(), road.error != 0);
        EXPECT_EQ(Database::open(file).lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");
        QFile::remove(copy);
        QFile::remove(outside);

        if (road.error == 0)
            continue;
        EXPECT_EQ(errorOf([&] { road.make(dbtest::path("linked/") + road.copy); }), 0);
        EXPECT_EQ(QFileInfo(dbtest::path("elsewhere/") + road.copy).isFile(), road.copyStays);
        EXPECT_EQ(Database::open(file).lookup(R"(SELECT "Name" FROM "Items")").toText(), "kept");
    }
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

namespace {

// Everything under `path` (the path itself first), each entry with its kind and its content or
// the path a link holds; no link is followed.
QStringList tree(const QString& path) {
    QStringList entries;
    const auto describe = [&entries, &path](const QFileInfo& entry) {
        const QString name = entry.filePath().mid(path.size());
        if (entry.isSymLink())
            entries << name + " -> " + entry.symLinkTarget();
        else if (entry.isDir())
            entries << name + "/ " + QString::number(entry.ownerId());
        else
            entries << name + ": " + dbtest::fileBytes(entry.filePath());
    };
    describe(QFileInfo(path));
    if (!QFileInfo(path).isSymLink())
        for (QDirIterator it(path,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            it.next();
            describe(it.fileInfo());
        }
    entries.sort();
    return entries;
}

} // namespace

// A file with a rollback journal is judged on a private copy in the program's private runtime
// folder. The copies that processes gone meanwhile left there are removed; nothing else is,
// whatever its name: a link named like a copy (nor the folder it names), a file, a folder of
// another user, a folder holding what a judging never writes or a link among its files, a
// living process's copy, or anything in the temporary folder that every user may write in.
TEST(DatabaseFiles, OnlyThePrivateCopiesOfGoneProcessesAreRemoved) {
    const pid_t gone = tmtest::goneProcess();
    const QString runtime = tally::PrivateRunFolder().path;
    ASSERT_FALSE(runtime.isEmpty());
    const tmtest::ScopedEnvironment temporary("TMPDIR", dbtest::path("tmp"));
    const auto copy = [gone](const QString& folder, const char* tag, pid_t maker = 0) {
        return folder + QString("/tallymaker-judged-%1-%2").arg(maker ? maker : gone).arg(tag);
    };
    const auto copyFolder = [](const QString& folder, const QStringList& files) {
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString& file : files)
            writeBytes(folder + '/' + file, file.toUtf8());
        return folder;
    };
    const QString director = copyFolder(dbtest::path("director"), {"judged.tsd", "results"});
    // A folder holding nothing but names a judging writes: only the link's refusal keeps it.
    const QString lookalike =
        copyFolder(dbtest::path("lookalike"), {"judged.tsd", "judged.tsd-journal"});
    const QString left = tmtest::leftJudgedCopy(gone);

    QStringList kept = {
        director,
        copyFolder(copy(runtime, "NoTeSx"), {"judged.tsd", "notes.txt"}),
        copyFolder(copy(runtime, "GhIjKl", ::getpid()), {"judged.tsd"}),
        copyFolder(copy(dbtest::path("tmp"), "TmPxxx"), {"judged.tsd"}),
        copy(runtime, "LiNkEd"),
        copy(dbtest::path("tmp"), "LiNkEd"),
        copy(runtime, "FiLeXx"),
        copyFolder(copy(runtime, "InLink"), {"judged.tsd"}),
        lookalike,
        copy(runtime, "LoOkAl"),
    };
    ASSERT_TRUE(QFile::link(lookalike, kept[9]));
    ASSERT_TRUE(QFile::link(director, kept[4]));
    ASSERT_TRUE(QFile::link(director, kept[5]));
    writeBytes(kept[6], "a file");
    ASSERT_TRUE(QFile::link(director + "/results", kept[7] + "/judged.tsd-journal"));
    // Another user's folder, where this test may hand one over.
    const QString foreign = copyFolder(copy(runtime, "OtHerX"), {"judged.tsd"});
    if (::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0)
        kept << foreign;
    std::vector<QStringList> before;
    for (const QString& path : kept)
        before.push_back(tree(path));

    Database::removeStaleCopies();
    EXPECT_FALSE(QFileInfo(left).exists() || QFileInfo(left).isSymLink());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(tree(kept[i]), before[size_t(i)]) << kept[i].toStdString();
}
