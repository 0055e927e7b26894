// The read pass killed at any moment. A runner process reads the queue of tm-basesim, which
// serves on a pseudo-terminal and keeps its queue while runners come and go; each runner is
// killed with SIGKILL (by itself at a chosen write, or by the test after a chosen acknowledge)
// and the next one carries on, until one finds the queue empty. Then the session file must hold
// every record exactly once, and nothing may have gone to the dead letters.

#include "session/ProvisioningFixture.h"
#include "session/intake/DeadLetters.h"
#include "session/intake/LogOnOffRecord.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

constexpr int kTables = 13;
constexpr int kBoardsPerRound = 2;
constexpr int kWaitMs = 60000;

QString program(const char* name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

// Packet-protocol records of section A (link byte 0): a log-on of every table from `first` to
// `last`, then one result of every board those tables play, each a record of its own bytes.
QStringList sessionRecords(int first = 1, int last = kTables) {
    QStringList lines;
    for (int table = first; table <= last; ++table)
        lines << QStringLiteral("%1,0,0").arg(table);
    for (const tmtest::RoundRow& row : tmtest::MitchellMovement(kTables, kBoardsPerRound)) {
        if (row.table < first || row.table > last)
            continue;
        for (int board = row.lowBoard; board <= row.highBoard; ++board)
            lines << QStringLiteral("%1,48,0,%2,%3,%4,%5,0,0,28,16,101")
                         .arg(row.table)
                         .arg(row.round)
                         .arg(board)
                         .arg(row.nsPair)
                         .arg(row.ewPair);
    }
    return lines;
}

// How one runner ended.
struct RunnerEnd {
    bool killed = false;
    int exitCode = -1;
    QString errors;
};

class ReadPassCrash : public ::testing::Test, public tmtest::SessionFixture {
protected:
    void SetUp() override {
        session(SessionBuilder().mitchell(kTables, kBoardsPerRound));
        m_session = OpenSession.SessionDatabase.name();
        OpenSession.SessionDatabase.close();
    }
    void TearDown() override {
        for (QProcess* station : {&m_station, &m_otherStation}) {
            if (station->state() == QProcess::NotRunning)
                continue;
            station->closeWriteChannel();
            if (!station->waitForFinished(kWaitMs))
                station->kill();
        }
    }

    // Starts a base station with the records queued; gives the device it serves.
    static QString startStation(QProcess& station, const QStringList& queued, const QString& name) {
        const QString records = tmtest::tempRoot() + u'/' + name + QStringLiteral(".txt");
        tmtest::writeTextFile(records, queued.join(u'\n').toLatin1());
        station.start(program("tm-basesim"), {QStringLiteral("--records"), records});
        if (!station.waitForStarted(kWaitMs))
            return {};
        while (!station.canReadLine() && station.waitForReadyRead(kWaitMs)) {
        }
        const QString device = QString::fromLocal8Bit(station.readLine()).trimmed();
        EXPECT_FALSE(device.isEmpty()) << station.readAllStandardError().toStdString();
        return device;
    }

    // One runner with the options; `killAfterAck` > 0: the test kills it once it reported
    // that acknowledge.
    RunnerEnd run(const QStringList& options, int killAfterAck = 0) {
        return run(m_device, options, killAfterAck);
    }
    RunnerEnd run(const QString& device, const QStringList& options, int killAfterAck = 0) {
        QProcess runner;
        runner.start(program("tm-readpass-runner"), QStringList{m_session, device} + options);
        if (!runner.waitForStarted(kWaitMs))
            return {};
        if (killAfterAck > 0) {
            const QByteArray line = QStringLiteral("ack %1\n").arg(killAfterAck).toLatin1();
            while (runner.state() == QProcess::Running) {
                if (runner.canReadLine()) {
                    if (runner.readLine() == line) {
                        ::kill(pid_t(runner.processId()), SIGKILL);
                        break;
                    }
                } else {
                    runner.waitForReadyRead(kWaitMs);
                }
            }
        }
        runner.waitForFinished(kWaitMs);
        return {runner.exitStatus() == QProcess::CrashExit, runner.exitCode(),
                QString::fromLocal8Bit(runner.readAllStandardError())};
    }

    // Two readers on the session file, each with a base station of its own: the first dies
    // after storing its first result and before acknowledging it, the second drains its queue,
    // and the first, restarted, drains the rest of its own. Each result is there once.
    void readTogether(const QStringList& first, const QStringList& second) {
        constexpr int kFirstTables = 6;
        const QString firstDevice =
            startStation(m_station, sessionRecords(1, kFirstTables), QStringLiteral("first"));
        const QString secondDevice = startStation(
            m_otherStation, sessionRecords(kFirstTables + 1, kTables), QStringLiteral("second"));
        // Its log-ons first, then the first result.
        const RunnerEnd killed =
            run(firstDevice,
                first + QStringList{"--kill-before-ack", QString::number(kFirstTables + 1)});
        ASSERT_TRUE(killed.killed) << killed.exitCode << " " << killed.errors.toStdString();
        ASSERT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), 1);
        const RunnerEnd other = run(secondDevice, second);
        ASSERT_FALSE(other.killed);
        ASSERT_EQ(other.exitCode, 0) << other.errors.toStdString();
        const RunnerEnd restarted = run(firstDevice, first);
        ASSERT_FALSE(restarted.killed);
        ASSERT_EQ(restarted.exitCode, 0) << restarted.errors.toStdString();

        expectEveryResultOnce();
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM MSysDbProperties WHERE Name LIKE "
                         "'ReadPassPending%' AND Value<>''")
                      .toInt(),
                  0);
    }

    // Every result of the session is stored, each board of a table and round once.
    void expectEveryResultOnce() const {
        const int results = int(sessionRecords().size()) - kTables;
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), results);
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM (SELECT DISTINCT \"Table\", Round, Board "
                         "FROM ReceivedData)")
                      .toInt(),
                  results);
    }

    // A runner that lists the session's folder in the program's file dialog once the session is
    // open, says "listed", waits for "go", and dies right after the acknowledge `killAfterAck`.
    void startListingRunner(QProcess& runner, int killAfterAck) const {
        runner.start(program("tm-readpass-runner"),
                     {m_session, m_device, "--list-folder-first", "--kill-after-ack",
                      QString::number(killAfterAck)});
        ASSERT_TRUE(runner.waitForStarted(kWaitMs));
    }
    static QString nextLineOf(QProcess& runner) {
        while (!runner.canReadLine() && runner.state() == QProcess::Running)
            runner.waitForReadyRead(kWaitMs);
        return QString::fromLatin1(runner.readLine()).trimmed();
    }

    // One value from the sqlite3 program.
    static QString sqlite(const QString& file, const QString& sql) {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {file, sql});
        if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
            ADD_FAILURE() << "sqlite3 failed on " << file.toStdString() << ": "
                          << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString sqlite(const QString& sql) const { return sqlite(m_session, sql); }

    QProcess m_station;
    QProcess m_otherStation;
    QString m_session;
    QString m_device;
};

TEST_F(ReadPassCrash, EveryRecordIsStoredOnceWhereverTheReaderDies) {
    m_device = startStation(m_station, sessionRecords(), QStringLiteral("records"));
    // The moments are drawn from a fixed seed, so that a failure repeats.
    std::mt19937 random(20261214);
    const auto draw = [&random](int most) {
        return std::uniform_int_distribution<int>(1, most)(random);
    };
    struct Kill {
        const char* option; // empty: the test kills the runner after the acknowledge
        int at;
    };
    const Kill kills[] = {
        {"--kill-at-write", draw(60)},
        {"--kill-after-write", draw(60)},
        {"--kill-before-ack", draw(20)},
        {"", draw(20)},
        {"--kill-after-ack", draw(20)},
        {"--kill-at-write", draw(60)},
        {"--kill-before-ack", 1},
        {"--kill-after-write", draw(60)},
        {"", draw(20)},
        {"--kill-after-ack", 1},
    };
    for (const Kill& kill : kills) {
        const bool external = *kill.option == '\0';
        const RunnerEnd end = external
                                  ? run({}, kill.at)
                                  : run({QLatin1String(kill.option), QString::number(kill.at)});
        ASSERT_TRUE(end.killed) << (external ? "ack" : kill.option) << " " << kill.at
                                << ": exit code " << end.exitCode << " "
                                << end.errors.toStdString();
    }
    const RunnerEnd last = run({});
    ASSERT_FALSE(last.killed);
    ASSERT_EQ(last.exitCode, 0) << last.errors.toStdString();

    expectEveryResultOnce();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM Tables WHERE LogOnOff=%1")
                         .arg(TableLogState::LoggedOn))
                  .toInt(),
              kTables);
    // The last acknowledge went through: nothing is left pending.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM MSysDbProperties WHERE Name LIKE 'ReadPassPending%' "
                     "AND Value<>''")
                  .toInt(),
              0);
    const QString deadLetters = DeadLetterStore::defaultPath();
    if (QFile::exists(deadLetters)) {
        EXPECT_EQ(sqlite(deadLetters, "SELECT COUNT(*) FROM DeadLetters").toInt(), 0);
    }
}

// Killed between two steps of the database, not at the port: as a commit begins, so that it
// never reaches the file. A record and its pending marker reach the file together or not at
// all; a record committed without its marker would be stored again by the next runner.
TEST_F(ReadPassCrash, EveryRecordIsStoredOnceWhereverTheReaderDiesBetweenCommits) {
    m_device = startStation(m_station, sessionRecords(), QStringLiteral("records"));
    // The log-ons acknowledged and the first result stored, then deaths at the first few commits
    // of a runner, each count twice: what the runner before left decides which step of storing
    // a record, marking it and clearing the mark a count falls on.
    const RunnerEnd first = run({"--kill-before-ack", QString::number(kTables + 1)});
    ASSERT_TRUE(first.killed) << first.exitCode << " " << first.errors.toStdString();
    for (const int commit : {2, 2, 3, 3, 4, 4, 5, 5}) {
        const RunnerEnd end = run({"--kill-at-commit", QString::number(commit)});
        ASSERT_TRUE(end.killed) << "commit " << commit << ": exit code " << end.exitCode << " "
                                << end.errors.toStdString();
    }
    const RunnerEnd last = run({});
    ASSERT_FALSE(last.killed);
    ASSERT_EQ(last.exitCode, 0) << last.errors.toStdString();

    expectEveryResultOnce();
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM MSysDbProperties WHERE Name LIKE 'ReadPassPending%' "
                     "AND Value<>''")
                  .toInt(),
              0);
}

// A file dialog that lists the session's folder must not drop the reader's hold on the file:
// the scoring program's next open and close of the file would then find nobody else using it
// and delete the write-ahead log under the reader, and every result stored after that would be
// acknowledged to the base station and never reach the file.
TEST_F(ReadPassCrash, AFileDialogOnTheSessionsFolderLosesNoAcknowledgedResult) {
    constexpr int kTablesRead = 2;
    m_device = startStation(m_station, sessionRecords(1, kTablesRead), QStringLiteral("records"));
    // The log-ons come first; the runner dies right after acknowledging the second result.
    const int firstResultAck = kTablesRead + 1;
    QProcess runner;
    startListingRunner(runner, firstResultAck + 1);
    const auto nextLine = [&runner] { return nextLineOf(runner); };
    ASSERT_EQ(nextLine(), "listed") << runner.readAllStandardError().toStdString();
    // The scoring program opens the file, reads and closes it.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), 0);
    runner.write("go\n");
    // The first result is committed before its acknowledge is announced: the scoring program
    // sees it while the reader runs (and perhaps the second one already).
    const QString firstAck = QStringLiteral("ack %1").arg(firstResultAck);
    for (QString line = nextLine(); line != firstAck; line = nextLine())
        ASSERT_FALSE(line.isEmpty()) << runner.readAllStandardError().toStdString();
    EXPECT_GE(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), 1);
    runner.waitForFinished(kWaitMs);
    ASSERT_EQ(runner.exitStatus(), QProcess::CrashExit)
        << runner.readAllStandardError().toStdString();
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), 2);
}

// The program's own files made links to the session in their places: the settings, the report
// options and the stores before the reader starts (symbolic and hard), the dialogs' settings a
// link to the session's log that the open makes real, and the settings a hard link to that log
// once the session is open. The reader reads its settings at every log line, shows a dialog and
// saves defaults; killed after an acknowledge, it leaves every acknowledged result in the session,
// whose mode stays, and the links to the settings as they were.
TEST_F(ReadPassCrash, LinksToTheSessionInTheProgramsOwnPlacesLoseNoAcknowledgedResult) {
    constexpr int kTablesRead = 2;
    m_device = startStation(m_station, sessionRecords(1, kTablesRead), QStringLiteral("records"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_session).constData(), 0664), 0);
    const QString config = UserConfigFolder();
    ASSERT_TRUE(QDir().mkpath(config));
    const QString data = DataFolder();
    const auto makeLink = [](auto make, const QString& target, const QString& name) {
        ::unlink(QFile::encodeName(name).constData());
        ASSERT_EQ(make(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()),
                  0);
    };
    makeLink(::symlink, m_session, config + "/WTCP.ini");
    makeLink(::link, m_session, config + "/TCS.ini");
    makeLink(::symlink, m_session + "-wal", config + "/QtProject.conf");
    makeLink(::symlink, m_session, data + "/DeadLetters.db");
    makeLink(::link, m_session, data + "/DirectorCalls.db");
    makeLink(::symlink, m_session, data + "/AppUploads.db");
    const int firstResultAck = kTablesRead + 1;
    QProcess runner;
    startListingRunner(runner, firstResultAck + 1);
    ASSERT_EQ(nextLineOf(runner), "listed") << runner.readAllStandardError().toStdString();
    makeLink(::link, m_session + "-wal", config + "/WTCP.ini");
    runner.write("go\n");
    runner.waitForFinished(kWaitMs);
    ASSERT_EQ(runner.exitStatus(), QProcess::CrashExit)
        << runner.readAllStandardError().toStdString();

    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), 2);
    EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(m_session).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    // The settings files are never replaced; a store that was opened had its link moved aside.
    struct stat linked {};
    ASSERT_EQ(::lstat(QFile::encodeName(config + "/TCS.ini").constData(), &linked), 0);
    EXPECT_EQ(linked.st_ino, status.st_ino);
    EXPECT_TRUE(QFileInfo(config + "/QtProject.conf").isSymLink());
}

// Each pass loads the deals' analysis at its start, ahead of any deal, so libdds is set up in a
// reader that may never meet a deal: such a reader must still end its process cleanly.
TEST_F(ReadPassCrash, AReaderThatLoadedTheAnalysisAndMetNoDealEndsCleanly) {
    const QStringList records = sessionRecords(1, 2);
    m_device = startStation(m_station, records, QStringLiteral("records"));
    const RunnerEnd end = run({"--hand-records"});
    ASSERT_FALSE(end.killed) << end.errors.toStdString();
    ASSERT_EQ(end.exitCode, 0) << end.errors.toStdString();
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(), records.size() - 2);
}

TEST_F(ReadPassCrash, TwoComputersReadingOneSessionKeepTheirOwnPendingRecords) {
    readTogether({"--client", "1"}, {"--client", "2"});
}

TEST_F(ReadPassCrash, TheTwoInstancesOfAComputerKeepTheirOwnPendingRecords) {
    readTogether({"--client", "3"}, {"--client", "3", "--concurrent"});
}

} // namespace
