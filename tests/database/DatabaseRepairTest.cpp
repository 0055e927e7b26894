/*
 * Runs RepairDatabase on real files in the test's folder and checks what it leaves behind: its
 * result, the step report shown to the user, the program log and the files themselves. One group
 * of tests opens a session first and passes false as the first argument, so the repair has to
 * close the session and open it again; the others pass true for a file that is not open in the
 * program. With false as the third argument the answer to the question must be queued before the
 * call; with true nothing is asked or reported. A row added before the repair shows afterwards
 * whether the data survived.
 */
#include "database/DatabaseRepair.h"

#include "SessionDatabaseFixture.h"
#include "common/Texts.h"
#include "database/SessionOpen.h"
#include "fixtures/FailingSyncs.h"
#include "platform/db/DaoError.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace tally;
using namespace tally::db;
using tmtest::prompts;
using tmtest::SessionBuilder;

namespace {

// The tests share the way a session is opened, the raw bytes of a file and the start of the
// report. Those that repair a closed file build it themselves and leave the hooks uninstalled.
class DatabaseRepair : public tmtest::SessionDatabaseTest {
protected:
    // An open session with one result.
    QString openSession() {
        // Installed before the session opens, so that opening it already runs against the recorded
        // hooks.
        hooks.install();
        QString path = SessionBuilder().mitchell(3).build();
        ContinueSession(path);
        EXPECT_TRUE(OpenSession.SessionOpen);
        tmtest::addResult(OpenSession.SessionDatabase, {});
        // Opening the session has called hooks too. They are forgotten here, so a test sees only
        // the calls of the repair, and an empty list means that the repair made none.
        hooks.calls.clear();
        return path;
    }

    // Empty when the file cannot be opened, so comparing it with the bytes read earlier also fails
    // for a file that has disappeared.
    static QByteArray bytesOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The start every report shares; the steps follow directly after its last line break.
    static QString header(const QString& path) {
        return "Repairing database\n------------------\n\nDatabase: " + path + "\n";
    }

    tmtest::HookCalls hooks;
};

} // namespace

// The whole path with an open session: ask, close, repair, open again. The report is compared in
// full, so a step that is missing, added or out of order fails the test.
TEST_F(DatabaseRepair, MenuRepairClosesRepairsAndReopensTheSession) {
    const QString path = openSession();
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_EQ(RepairDatabase(false, path, false), RepairSucceeded);

    EXPECT_EQ(prompts().messages()[0].text,
              "All client connections to the current database need to be closed before "
              "repairing. Are you sure you want to repair the current database?");
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Question);
    ASSERT_EQ(reports.texts.size(), 1);
    EXPECT_EQ(reports.texts[0], header(path) +
                                    "Closing database: OK\nDatabase repair:  OK\nOpening "
                                    "database: OK");
    EXPECT_TRUE(OpenSession.SessionOpen);
    // Read through the program's own session object, which shows that it is connected to the
    // repaired file and that the row came along.
    EXPECT_EQ(
        OpenSession.SessionDatabase.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
    // The read status has to change before anything else is done to the session; for the grids
    // only the fact that they were released and bound again is checked.
    EXPECT_EQ(hooks.calls.first(), "setServerReadStatus(2)");
    EXPECT_TRUE(hooks.calls.contains("releaseSessionGrids"));
    EXPECT_TRUE(hooks.calls.contains("bindSessionGrids(" + path + ")"));
    const QString log = tmtest::logText("TMProLog.log");
    EXPECT_TRUE(log.contains("Closing database\r\n"));
    EXPECT_TRUE(log.contains("Database repaired successfully\r\n"));
    EXPECT_TRUE(log.endsWith("(Access2000 format)\r\n"));
    // The two extra files belong to the reopened SQLite database in write-ahead mode. The pattern
    // would also catch a leftover dbbk.tsd, so this shows that no backup copy remains.
    EXPECT_EQ(QDir(tmtest::tempRoot()).entryList({"*.tsd*"}, QDir::Files),
              QStringList({"session.tsd", "session.tsd-shm", "session.tsd-wal"}));
}

// Declining has to come before any side effect: no report, no hook call, no log line about a
// repair, and the session is still open.
TEST_F(DatabaseRepair, NoLeavesEverythingAsItWas) {
    const QString path = openSession();
    prompts().answerMessage(PromptResult::No);
    EXPECT_EQ(RepairDatabase(false, path, false), RepairDeclined);
    EXPECT_TRUE(reports.texts.isEmpty());
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(OpenSession.SessionOpen);
    EXPECT_FALSE(tmtest::logText("TMProLog.log").contains("repair"));
}

TEST_F(DatabaseRepair, IsRefusedWhileAnotherProgramHasTheFileOpen) {
    const QString path = openSession();
    // This second connection stays open until the test ends, so the file is in use throughout the
    // repair.
    Database scoringProgram = Database::open(path);
    prompts().answerMessage(PromptResult::Yes);
    const long result = RepairDatabase(false, path, false);

    // The program's own session is closed by then, which is why the report below has "Closing
    // database: OK" ahead of the failure. The result is the error's number, not one of the Repair
    // constants.
    EXPECT_EQ(result, ErrorNumber::FileInUse);
    ASSERT_EQ(reports.texts.size(), 1);
    EXPECT_TRUE(reports.texts[0].startsWith(header(path) +
                                            "Closing database: OK\nDatabase repair:  failed\n"
                                            "Error: 3045\nDescription: "));
    EXPECT_TRUE(reports.texts[0].endsWith(
        "\n\nError occured while repairing database. Operation aborted."));
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repair failed\r\n"));
    // The session stays closed; the file keeps every row, and no copy is left beside it.
    EXPECT_FALSE(OpenSession.SessionOpen);
    // Read through the other program's connection, which must go on working after the refused
    // repair.
    EXPECT_EQ(scoringProgram.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
    EXPECT_TRUE(QDir(tmtest::tempRoot()).entryList({"*compact*", "dbbk*"}, QDir::Files).isEmpty());
}

// The backup lies beside the database and is named dbbk with the database's own suffix, here
// dbbk.tsd. When it exists, the report gains two lines, and the deletion comes before the session
// is closed; a deletion that fails can therefore still leave the session open.
TEST_F(DatabaseRepair, AnEarlierBackupFileIsDeletedFirstAndOneThatStaysStopsTheRepair) {
    const QString path = openSession();
    const QString backup = tmtest::tempRoot() + "/dbbk.tsd";
    // Plain text rather than a database: the old backup has to go whatever it holds, without being
    // opened.
    tmtest::writeTextFile(backup, "the compacted copy of an earlier repair");
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_EQ(RepairDatabase(false, path, false), RepairSucceeded);
    ASSERT_EQ(reports.texts.size(), 1);
    EXPECT_EQ(reports.texts[0], header(path) + "Backup file: " + backup +
                                    "\nDeleting old backup file: OK\nClosing database: OK\n"
                                    "Database repair:  OK\nOpening database: OK");
    EXPECT_FALSE(QFile::exists(backup));

    // A backup file that cannot be deleted (here a folder with a file in it): nothing else is
    // done and the session stays open.
    ASSERT_TRUE(QDir().mkpath(backup));
    tmtest::writeTextFile(backup + "/kept.txt", "x");
    prompts().answerMessage(PromptResult::Yes);
    // The result is the same as for an answer of No. Only the report tells the two apart: here a
    // second one is written, whereas No writes none.
    EXPECT_EQ(RepairDatabase(false, path, false), RepairDeclined);
    ASSERT_EQ(reports.texts.size(), 2);
    EXPECT_EQ(reports.texts[1], header(path) + "Backup file: " + backup +
                                    "\nDeleting old backup file: failed\nThe file " + path +
                                    " has been left as it was.\n");
    EXPECT_TRUE(OpenSession.SessionOpen);
    EXPECT_EQ(
        OpenSession.SessionDatabase.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
}

// Whichever step fails, the file is there as it was, byte for byte, and the step log says so.
TEST_F(DatabaseRepair, AFailedStepLeavesTheFileAsItWas) {
    const QString path = SessionBuilder().mitchell(3).build();
    {
        // The block closes the connection before the bytes are read. Closing the last connection
        // to an SQLite database moves its write-ahead log into the main file, so `before` holds
        // the added row as well.
        Database db = Database::open(path);
        tmtest::addResult(db, {});
    }
    const QByteArray before = bytesOf(path);
    const QString backup = tmtest::tempRoot() + "/dbbk.tsd";

    // The compaction cannot write its copy: no copy is left.
    {
        // Half the size of the original stops the copy partway: for a file of 200,000 bytes,
        // writing fails past 100,000. The limit ends with the block, so the later repairs can
        // write in full.
        const tmtest::FileSizeLimit limit(rlim_t(before.size() / 2));
        prompts().answerMessage(PromptResult::Yes);
        EXPECT_NE(RepairDatabase(true, path, false), RepairSucceeded);
    }
    EXPECT_EQ(bytesOf(path), before);
    // A copy cut short is worthless and is removed, unlike the complete one in the next step,
    // which is kept.
    EXPECT_FALSE(QFile::exists(backup));
    ASSERT_EQ(reports.texts.size(), 1);
    EXPECT_TRUE(reports.texts[0].startsWith(header(path) + "Database repair:  failed\nError: "));
    EXPECT_TRUE(reports.texts[0].endsWith(
        "\nThe file " + path +
        " has been left as it was.\n\nError occured while repairing database. Operation "
        "aborted."));
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repair failed\r\n"));

    // The compacted copy cannot take the file's name: it stays in the backup file.
    prompts().answerMessage(PromptResult::Yes);
    // The last argument takes the place of the step that gives the copy the file's name. It throws
    // without moving anything, so at that moment the original is untouched and the complete copy
    // is in the backup file.
    EXPECT_EQ(RepairDatabase(true, path, false,
                             [](const QString&, const QString& to) {
                                 throw TmError(ErrorNumber::PermissionDenied,
                                               "Permission denied: '" + to + "'");
                             }),
              ErrorNumber::PermissionDenied);
    EXPECT_EQ(bytesOf(path), before);
    ASSERT_EQ(reports.texts.size(), 2);
    EXPECT_TRUE(reports.texts[1].contains("\nError: 70\nDescription: Permission denied: '" +
                                          path + "'\nThe file " + path +
                                          " has been left as it was.\nThe compacted copy is in " +
                                          backup + ".\n\n"));
    {
        // Opening the copy and counting its row proves that the file named in the report is a
        // usable database.
        Database copy = Database::open(backup);
        EXPECT_EQ(copy.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
    }
    // The same in the director's language.
    SetLanguage(French);
    // The copy from the run before still lies in the backup file, so this run has to delete it
    // before it can write its own.
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_EQ(RepairDatabase(true, path, false,
                             [](const QString&, const QString& to) {
                                 throw TmError(ErrorNumber::PermissionDenied,
                                               "Permission denied: '" + to + "'");
                             }),
              ErrorNumber::PermissionDenied);
    // The language is shared by the whole program, so it is put back before the checks. The
    // comparison above is an EXPECT and not an ASSERT, so this line is reached even when it fails.
    SetLanguage(English);
    ASSERT_EQ(reports.texts.size(), 3);
    EXPECT_TRUE(reports.texts[2].contains("\nLe fichier " + path +
                                          " a été laissé tel quel.\nLa copie compactée se trouve "
                                          "dans " +
                                          backup + ".\n\n"))
        << reports.texts[2].toStdString();

    // The next repair deletes that copy first and goes through.
    EXPECT_EQ(RepairDatabase(true, path, true), RepairSucceeded);
    // After a success the copy has become the file itself, and nothing remains under the backup
    // name.
    EXPECT_FALSE(QFile::exists(backup));
    Database db = Database::open(path);
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
}

// Quiet mode, the third argument, suppresses both the question and the report, which leaves the
// result and the program log as the only signs of success or failure. The file is no session here:
// any database will do, and its row must survive.
TEST_F(DatabaseRepair, QuietRepairOfAClosedFileOnlyWritesTheProgramLog) {
    const QString lookup = tmtest::tempRoot() + "/TMPlayerDB.mdb";
    {
        Database db = Database::create(lookup);
        db.createTable({"PlayerNameDatabase", {FieldDef::longInt("ID")}, {}});
        db.execute(R"(INSERT INTO "PlayerNameDatabase" ("ID") VALUES (5))");
    }
    EXPECT_EQ(RepairDatabase(true, lookup, true), RepairSucceeded);
    EXPECT_TRUE(prompts().messages().empty());
    EXPECT_TRUE(reports.texts.isEmpty());
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repaired successfully\r\n"));
    Database db = Database::open(lookup);
    EXPECT_EQ(db.lookup(R"(SELECT "ID" FROM "PlayerNameDatabase")").toInt32(), 5);

    tmtest::writeTextFile(tmtest::tempRoot() + "/broken.mdb", "garbage");
    // A file that is no database gives an error number as the result; the call does not throw.
    EXPECT_EQ(RepairDatabase(true, tmtest::tempRoot() + "/broken.mdb", true),
              ErrorNumber::UnrecognizedFormat);
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repair failed\r\n"));
}

// The compacted copy reaches the disk before it takes the file's name: a sync of it that fails,
// the engine's or the program's own, fails the repair, said in its report, and the file stays as
// it was. A copy that got a second name while the engine wrote it is refused before the program
// syncs it at all: whoever holds that name could change the file the session becomes.
TEST_F(DatabaseRepair, ACopyThatCannotBeMadeDurableNeverReplacesTheFile) {
    const QString path = SessionBuilder().mitchell(3).build();
    {
        Database db = Database::open(path);
        tmtest::addResult(db, {});
    }
    const QByteArray before = bytesOf(path);
    // Asked of the program rather than spelled out, so the faults below are aimed at the very file
    // the repair writes.
    const QString backup = RepairBackupPath(path);
    const QString secondName = tmtest::tempRoot() + "/second name";
    using Calls = tmtest::FailingSyncs::Calls;
    // Each case fails at a different point, and `said` is the part of the report that tells them
    // apart. Without it, a case could pass because of some other failure.
    const struct {
        const char* name;
        Calls failing;
        bool named; // a second name is given to the copy as the engine syncs it
        const char* said;
    } cases[] = {
        {"every sync of the copy fails", Calls::Every, false,
         "could not be synced to the disk: disk I/O error"},
        {"the program's own sync fails", Calls::Fsync, false, "Input/output error"},
        {"the copy has a second name", Calls::None, true, "it has other names (a hard link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Creating a hard link fails when the name is already taken, so each case starts without
        // one. The reports are cleared for a similar reason: the case's own report must be the
        // first.
        QFile::remove(secondName);
        reports.texts.clear();
        {
            // The callback runs while a sync of the copy is being asked for, when the backup file
            // already exists and can be given a second name.
            const tmtest::FailingSyncs failing(backup, c.failing, [&] {
                if (c.named) {
                    EXPECT_EQ(::link(QFile::encodeName(backup).constData(),
                                     QFile::encodeName(secondName).constData()),
                              0);
                }
            });
            prompts().answerMessage(PromptResult::Yes);
            EXPECT_NE(RepairDatabase(true, path, false), RepairSucceeded);
            // Guards against an empty pass: a repair that failed before it reached a sync would
            // satisfy the other checks as well.
            EXPECT_GT(failing.asked(), 0);
        }
        EXPECT_EQ(bytesOf(path), before);
        // In all three cases the copy is deleted, whereas a copy that only failed to take the
        // file's name is kept for the user.
        EXPECT_FALSE(QFile::exists(backup));
        ASSERT_EQ(reports.texts.size(), 1);
        EXPECT_TRUE(reports.texts[0].startsWith(header(path) + "Database repair:  failed\nError: "))
            << reports.texts[0].toStdString();
        EXPECT_TRUE(reports.texts[0].contains(c.said)) << reports.texts[0].toStdString();
        EXPECT_TRUE(reports.texts[0].contains("The file " + path + " has been left as it was."));
    }
    // With sound syncs the same repair goes through.
    QFile::remove(secondName);
    EXPECT_EQ(RepairDatabase(true, path, true), RepairSucceeded);
    Database db = Database::open(path);
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
}
