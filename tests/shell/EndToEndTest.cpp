// The program as a process of its own, offscreen, with the simulated base station on a
// pseudo-terminal whose terminals play the session: started as the scoring program starts it,
// and closed by the scoring program or by itself at the end of the session.

#include "ProgramProcess.h"

#include "common/Settings.h"
#include "fixtures/DealFixture.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "shell/StartUp.h"
#include "support/NoDataFolder.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using namespace tmtest;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    // `stationArguments`: how the simulated base station runs; by default its terminals play.
    explicit EndToEnd(const QStringList& stationArguments = {"--play"}) {
        // The one choice of a first run; every other setting keeps its default.
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
        m_station.start(binary("tm-basesim"), stationArguments);
        // Its first line names the device; a loaded machine may take long to start it.
        while (!m_station.canReadLine() && m_station.waitForReadyRead(60000)) {
        }
        m_device = QString::fromLocal8Bit(m_station.readLine()).trimmed();
    }
    ~EndToEnd() override {
        m_program.kill();
        m_program.waitForFinished(5000);
        m_station.kill();
        m_station.waitForFinished(5000);
    }

    void startProgram(const QStringList& arguments,
                      const QList<QPair<QString, QString>>& changes = {}) {
        tmtest::startProgram(m_program, arguments, m_device + "=USB\\VID_04D8&PID_FE88",
                             changes);
    }
    bool waitForProgramLog(const std::function<bool(const QStringList&)>& done) {
        return tmtest::waitForProgramLog(m_program, done);
    }

    // The program's exit status once it has ended by itself; -1 when it stopped working
    // without ending. Its session files are watched too: a session played or analysed changes
    // them while the logs may stay quiet.
    int programExit() {
        if (!waitForEnd(m_program, m_sessionFiles))
            return -1;
        return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
    }

    // A number the outside `sqlite3` tool reads from the session database.
    static int count(const QString& path, const QString& sql) {
        QProcess tool;
        tool.start("sqlite3", {"-readonly", path, sql});
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
            return -1;
        bool ok = false;
        const int value = QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toInt(&ok);
        return ok ? value : -1;
    }

    // The lock that admits one copy of the program per user, which only a running copy holds.
    static QString singleCopyLock() { return InstanceLockPath(); }

    // The files in the session's folder that belong to it: the file, its log and its index.
    static QStringList filesBeside(const QString& path) {
        const QFileInfo session(path);
        return session.dir().entryList({session.fileName() + '*'}, QDir::Files, QDir::Name);
    }

    QString demoSession(const QString& name) {
        m_sessionFiles << SessionBuilder()
                              .mitchell(3, 2)
                              .clientOptions()
                              .client(GetLocalComputerName())
                              .build(tempRoot() + '/' + name);
        return m_sessionFiles.last();
    }

    QProcess m_program;
    QProcess m_station;
    QString m_device;
    QStringList m_sessionFiles;
};

// A station whose terminals stay quiet: nothing they do races with what the test reads of the
// session after the load.
class EndToEndQuietTerminals : public EndToEnd {
protected:
    EndToEndQuietTerminals() : EndToEnd(QStringList{}) {}
};

TEST_F(EndToEndQuietTerminals, TablesAreLoadedAndTheScoringProgramClosesTheProgram) {
    ASSERT_FALSE(m_device.isEmpty());
    const QString path = demoSession("club night.tsd");
    startProgram({"/f:[" + path + "]", "/s", "/r"});
    const auto loaded = [](const QStringList& lines) {
        return lines.filter(" added to server (3 rounds, 6 boards)").size() == 3;
    };
    ASSERT_TRUE(waitForProgramLog(loaded));
    {
        // The scoring program asks this computer to close.
        db::Database file = db::Database::open(path);
        file.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    }
    EXPECT_EQ(programExit(), 0);

    const QStringList log = logLines("/TMProLog.log");
    ASSERT_GE(log.size(), 8);
    EXPECT_EQ(log[0], "Starting Tallymaker Control v3.7.6, parameters = /f:[" + path + "] /s /r");
    EXPECT_EQ(log[1], "Server found at port " + m_device +
                          " (USB), HW=1.1, FW=1.2.7, C=1.1, channel=5, region=Europe, "
                          "batteries=AC mains adaptor");
    EXPECT_EQ(log[2], "Opening database " + path + " (Access2000 format)");
    EXPECT_EQ(log[3], "Server reset");
    EXPECT_EQ(log.mid(4, 3).filter(" added to server").size(), 3);
    EXPECT_EQ(log.last(), "Ending Tallymaker Control");
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList());
    db::Database file = db::Database::open(path);
    EXPECT_EQ(file.lookup(R"(SELECT COUNT(*) FROM "Tables" WHERE "Status"<>0)").toInt32(), 3);
    EXPECT_FALSE(file.lookup(R"(SELECT "ShutDownTPCNow" FROM "Clients")").toBool());
    EXPECT_EQ(file.property("SessionStatus")->value.toInt(), 0);
}

TEST_F(EndToEnd, AWholeSessionIsPlayedAndTheProgramClosesItselfAtItsEnd) {
    ASSERT_FALSE(m_device.isEmpty());
    SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
    const QString path = demoSession("whole session.tsd");
    // A question or message box would wait for an answer that never comes: the program would
    // not end.
    startProgram({"/f:[" + path + "]", "/s", "/r"});
    EXPECT_EQ(programExit(), 0);
    // Closed cleanly, the program leaves the scoring program the session file alone: no
    // connection kept its write-ahead log or shared-memory index beside it. (Looked at before
    // the outside tool reads the file: a read-only connection leaves both behind itself.)
    EXPECT_EQ(filesBeside(path), QStringList{QFileInfo(path).fileName()});
    EXPECT_FALSE(QFileInfo::exists(singleCopyLock()));

    // 3 tables, 3 rounds of 2 boards: every board played once at each table, stored once.
    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "ReceivedData")"), 18);
    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM (SELECT DISTINCT "Section", "Table", "Round",
                                                   "Board" FROM "ReceivedData"))"),
              18);
    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "ReceivedData" WHERE "Erased"<>0)"), 0);
    db::Database file = db::Database::open(path);
    EXPECT_EQ(file.property("SessionStatus")->value.toInt(), 4);
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList());
    const QStringList log = logLines("/TMProLog.log");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), "Ending Tallymaker Control");
}

class EndToEndWithoutDataFolder : public EndToEnd, public ::testing::WithParamInterface<int> {};

// Without a data folder the program does its whole job: the session opens, every result is
// read and stored, and the program closes itself at the session's end.
TEST_P(EndToEndWithoutDataFolder, AWholeSessionIsStillPlayedAndStored) {
    ASSERT_FALSE(m_device.isEmpty());
    SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
    const NoDataFolder& way = NoDataFolders()[GetParam()];
    SCOPED_TRACE(way.name);
    const QString path = demoSession("no data folder.tsd");
    startProgram({"/f:[" + path + "]", "/s", "/r"}, {{"XDG_DATA_HOME", way.shape()}});
    EXPECT_EQ(programExit(), 0);
    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "ReceivedData")"), 18);
    db::Database file = db::Database::open(path);
    EXPECT_EQ(file.property("SessionStatus")->value.toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(EachWay, EndToEndWithoutDataFolder,
                         ::testing::Range(0, int(NoDataFolders().size())));

// Ctrl+C (SIGINT) or `kill` (SIGTERM) in the middle of a session: the program closes the session
// as File > Exit does, without asking, and ends with the status a shell expects (128 + signal).
class EndToEndSignal : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndSignal, TheSessionIsClosedAndTheProgramEndsWithTheShellsStatus) {
    ASSERT_FALSE(m_device.isEmpty());
    const QString path = demoSession("signalled session.tsd");
    startProgram({"/f:[" + path + "]", "/s", "/r"});
    const auto loaded = [](const QStringList& lines) {
        return lines.filter(" added to server (3 rounds, 6 boards)").size() == 3;
    };
    ASSERT_TRUE(waitForProgramLog(loaded));

    ASSERT_EQ(::kill(pid_t(m_program.processId()), GetParam()), 0);
    ASSERT_TRUE(waitForEnd(m_program, m_sessionFiles));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 128 + GetParam());
    EXPECT_EQ(logLines("/TMProLog.log").last(), "Ending Tallymaker Control");
    EXPECT_EQ(filesBeside(path), QStringList{QFileInfo(path).fileName()});
    EXPECT_FALSE(QFileInfo::exists(singleCopyLock()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndSignal, ::testing::Values(SIGINT, SIGTERM));

// The analysis at the start loads the evaluation library, and libdds with it, at run time
// through the library factory; the program still ends with status 0 at the end of the session.
TEST_F(EndToEnd, AProgramThatAnalysedDealsEndsCleanly) {
    ASSERT_FALSE(m_device.isEmpty());
    SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    const QString path = demoSession("analysed session.tsd");
    AddFixtureDealsToSession(path, sourceDir(), 6);
    startProgram({"/f:[" + path + "]", "/s", "/r", "/h:[1]"});
    EXPECT_EQ(programExit(), 0);
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);

    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "HandEvaluation")"), 6);
    EXPECT_EQ(logLines("/TMProLog.log").filter(" hand records analysed in ").size(), 1);
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList());
}

// The scoring program asks this computer to close before the command line's steps have ended:
// the program closes by itself only after every deal is analysed and sent to the base station.
TEST_F(EndToEnd, ACloseAskedForDuringTheAnalysisWaitsForTheDealsToBeSent) {
    ASSERT_FALSE(m_device.isEmpty());
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    const QString path = demoSession("close asked early.tsd");
    AddFixtureDealsToSession(path, sourceDir(), 6);
    {
        db::Database file = db::Database::open(path);
        file.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    }
    startProgram({"/f:[" + path + "]", "/s", "/r", "/h:[1]"});
    EXPECT_EQ(programExit(), 0);

    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "HandEvaluation")"), 6);
    const QStringList log = logLines("/TMProLog.log");
    EXPECT_EQ(log.filter(" hand records analysed in ").size(), 1);
    const QRegularExpression sent("^Uploading hand records for Section A, board [1-6] : OK$");
    EXPECT_EQ(log.filter(sent).size(), 6) << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "Ending Tallymaker Control");
    EXPECT_EQ(count(path, R"(SELECT COUNT(*) FROM "Clients" WHERE "ShutDownTPCNow"<>0)"), 0);
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList());
}

} // namespace
