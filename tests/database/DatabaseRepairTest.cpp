#include "database/DatabaseRepair.h"

#include "SessionDatabaseFixture.h"
#include "database/SessionOpen.h"
#include "platform/db/DaoError.h"

#include <QDir>
#include <QFile>

using namespace tally;
using namespace tally::db;
using tmtest::prompts;
using tmtest::SessionBuilder;

namespace {

class DatabaseRepair : public tmtest::SessionDatabaseTest {
protected:
    // An open session with one result.
    QString openSession() {
        hooks.install();
        QString path = SessionBuilder().mitchell(3).build();
        ContinueSession(path);
        EXPECT_TRUE(Session.SessionOpen);
        tmtest::addResult(Session.SessionDatabase, {});
        hooks.calls.clear();
        return path;
    }

    static QString header(const QString& path) {
        return "Repairing database\n------------------\n\nDatabase: " + path + "\n";
    }

    tmtest::HookCalls hooks;
};

} // namespace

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
    EXPECT_TRUE(Session.SessionOpen);
    EXPECT_EQ(Session.SessionDatabase.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(),
              1);
    EXPECT_EQ(hooks.calls.first(), "setServerReadStatus(2)");
    EXPECT_TRUE(hooks.calls.contains("releaseSessionGrids"));
    EXPECT_TRUE(hooks.calls.contains("bindSessionGrids(" + path + ")"));
    const QString log = tmtest::logText("TMProLog.log");
    EXPECT_TRUE(log.contains("Closing database\r\n"));
    EXPECT_TRUE(log.contains("Database repaired successfully\r\n"));
    EXPECT_TRUE(log.endsWith("(Access2000 format)\r\n"));
    EXPECT_EQ(QDir(tmtest::tempRoot()).entryList({"*.tsd*"}, QDir::Files),
              QStringList({"session.tsd", "session.tsd-shm", "session.tsd-wal"}));
}

TEST_F(DatabaseRepair, NoLeavesEverythingAsItWas) {
    const QString path = openSession();
    prompts().answerMessage(PromptResult::No);
    EXPECT_EQ(RepairDatabase(false, path, false), RepairDeclined);
    EXPECT_TRUE(reports.texts.isEmpty());
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(Session.SessionOpen);
    EXPECT_FALSE(tmtest::logText("TMProLog.log").contains("repair"));
}

TEST_F(DatabaseRepair, IsRefusedWhileAnotherProgramHasTheFileOpen) {
    const QString path = openSession();
    Database scoringProgram = Database::open(path);
    prompts().answerMessage(PromptResult::Yes);
    const long result = RepairDatabase(false, path, false);

    EXPECT_EQ(result, ErrorNumber::FileInUse);
    ASSERT_EQ(reports.texts.size(), 1);
    EXPECT_TRUE(reports.texts[0].startsWith(header(path) +
                                            "Closing database: OK\nDatabase repair:  failed\n"
                                            "Error: 3045\nDescription: "));
    EXPECT_TRUE(reports.texts[0].endsWith(
        "\n\nError occured while repairing database. Operation aborted."));
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repair failed\r\n"));
    // The session stays closed; the file keeps every row, and no copy is left beside it.
    EXPECT_FALSE(Session.SessionOpen);
    EXPECT_EQ(scoringProgram.lookup(R"(SELECT count(*) FROM "ReceivedData")").toInt32(), 1);
    EXPECT_TRUE(QDir(tmtest::tempRoot()).entryList({"*compact*"}, QDir::Files).isEmpty());
}

TEST_F(DatabaseRepair, AnEarlierBackupFileIsNeverTouched) {
    const QString path = openSession();
    const QString backup = tmtest::tempRoot() + "/dbbk.tsd";
    tmtest::writeTextFile(backup, "the only copy of last week's session");
    QFile::setPermissions(backup, QFile::ReadOwner);
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_EQ(RepairDatabase(false, path, false), RepairSucceeded);
    EXPECT_EQ(tmtest::readTextFile(backup), "the only copy of last week's session");
    EXPECT_FALSE(reports.texts[0].contains("Backup file"));
}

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
    EXPECT_EQ(RepairDatabase(true, tmtest::tempRoot() + "/broken.mdb", true),
              ErrorNumber::UnrecognizedFormat);
    EXPECT_TRUE(tmtest::logText("TMProLog.log").endsWith("Database repair failed\r\n"));
}
