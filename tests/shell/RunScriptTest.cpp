// The README's headless line as a newcomer runs it on a fresh home folder:
// QT_QPA_PLATFORM=offscreen scripts/run --simulator, twice in a row. The script runs on this
// build (no settings written before it), so what is checked is the script, the demonstration
// session it writes and the program's run to the end of that session.

#include "ProgramProcess.h"

#include "platform/SingleCopyLock.h"
#include "platform/db/Database.h"
#include "shell/StartUp.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace tmtest;

namespace {

struct ScriptRun {
    int status = -1;
    QString output;
};

ScriptRun runScript(const QStringList& arguments = {}) {
    QProcessEnvironment environment = programEnvironment();
    environment.insert("RUN_BUILD_DIR", QCoreApplication::applicationDirPath() + "/..");
    environment.remove("TALLYMAKER_EXTRA_PORTS");
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.setStandardInputFile(QProcess::nullDevice());
    script.start(sourceDir() + "/scripts/run", QStringList{"--simulator"} + arguments);
    ScriptRun run;
    if (!script.waitForFinished(300000)) {
        script.kill();
        script.waitForFinished(5000);
        return run;
    }
    run.output = QString::fromLocal8Bit(script.readAll());
    if (script.exitStatus() == QProcess::NormalExit)
        run.status = script.exitCode();
    return run;
}

int resultCount(const QString& path) {
    QProcess tool;
    tool.start("sqlite3", {"-readonly", path,
                           R"(SELECT COUNT(DISTINCT "Table" || '/' || "Round" || '/' || "Board")
                              || ' ' || COUNT(*) FROM "ReceivedData")"});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return -1;
    const QStringList counts = QString::fromUtf8(tool.readAllStandardOutput()).trimmed().split(' ');
    return counts.size() == 2 && counts[0] == counts[1] ? counts[0].toInt() : -1;
}

TEST(RunScript, TheHeadlessDemonstrationEndsByItselfAndEveryRunPlaysAFreshSession) {
    const QString demo = qEnvironmentVariable("XDG_DATA_HOME") + "/Tallymaker Control/Demo.tsd";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ScriptRun result = runScript();
        ASSERT_EQ(result.status, 0) << result.output.toStdString();
        // Only the session file stays: neither the program nor the script's count left a
        // connection's write-ahead log or index beside it for the scoring program to find.
        const QFileInfo session(demo);
        EXPECT_EQ(session.dir().entryList({session.fileName() + '*'}, QDir::Files),
                  QStringList{"Demo.tsd"});
        // 3 tables, 3 rounds of 2 boards: 18 boards, each stored once, in this run's session.
        EXPECT_EQ(resultCount(demo), 18);
        EXPECT_TRUE(result.output.contains("run: the program ended with status 0; 18 results "
                                           "stored in " +
                                           demo))
            << result.output.toStdString();
    }
}

// A session of the director's own, named on the command line, is played as the demonstration
// is: loaded into the simulated base station and read to its end.
TEST(RunScript, ASessionNamedOnTheCommandLineIsPlayed) {
    const QString session = tempRoot() + "/club night [1].tsd";
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + "/tm-demo-session",
                 {"--close-at-end", session});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    const ScriptRun result = runScript({"/f:[" + session + "]"});
    ASSERT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_EQ(resultCount(session), 18);
}

// A copy that runs keeps its demonstration session: a second run of the script, under another
// runtime folder or none, finds the copy's lock where the program keeps it and leaves the session
// as it is, and the copy it starts ends at that lock; a program the script does not see that has
// the session open (one that looks for the others elsewhere) is found by the session's own lock,
// and the script neither replaces the session nor starts a copy on it.
TEST(RunScript, ASecondRunLeavesTheSessionOfTheRunningCopyAlone) {
    const QString demo = qEnvironmentVariable("XDG_DATA_HOME") + "/Tallymaker Control/Demo.tsd";
    const QString shared = tempRoot() + "/shared runtime";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct {
        const char* name;
        QString runtime;  // empty: not set
        mode_t dataMode;  // of the data folder: 0777 leaves no telling whether a copy runs
        bool lockHeld;    // the running copy holds its lock
        bool sessionOpen; // a program holds the session open
        const char* said;
    } cases[] = {
        {"a copy seen, no runtime folder", QString(), 0755, true, false,
         "another copy of the program may run; "},
        {"a copy seen, a runtime folder others may write in", shared, 0755, true, false,
         "another copy of the program may run; "},
        {"a copy seen, a data folder its group (the user's own) may write in", QString(), 0775,
         true, false, "another copy of the program may run; "},
        {"the session held open by a program not seen", shared, 0755, false, true,
         "a program has "},
        {"no telling whether a copy runs", QString(), 0777, false, false,
         "whether another copy of the program runs cannot be told; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime);
        if (c.runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        // The running copy: its session, and the single-copy lock it holds or the session open.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(demo).path()));
        QFile::remove(demo);
        QProcess writer;
        writer.start(QCoreApplication::applicationDirPath() + "/tm-demo-session", {demo});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
        // Read before it is opened: a descriptor of this process closed on the open file would
        // drop the engine's locks.
        const QByteArray session = bytes(demo);
        ASSERT_FALSE(session.isEmpty());
        std::unique_ptr<tally::SingleCopyLock> running;
        std::optional<tally::db::Database> open;
        const QByteArray dataFolder = QFile::encodeName(QFileInfo(demo).path());
        ASSERT_EQ(::chmod(dataFolder.constData(), c.dataMode), 0);
        if (c.lockHeld) {
            running = tally::TakeInstanceLock();
            ASSERT_NE(running, nullptr);
        }
        if (c.sessionOpen) {
            open.emplace(tally::db::Database::open(demo));
            ASSERT_TRUE(HoldsDatabaseLocks(demo));
        }

        const ScriptRun result = runScript();
        ASSERT_EQ(::chmod(dataFolder.constData(), 0755), 0);
        EXPECT_EQ(result.status, 1) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QString(c.said) + demo)) << result.output.toStdString();
        if (open) {
            EXPECT_TRUE(HoldsDatabaseLocks(demo));
            open.reset();
        }
        EXPECT_TRUE(bytes(demo) == session) << "the running copy's session was written anew";
    }
}

} // namespace

// The session writer takes --help as a question and an unknown option as a mistake: neither
// writes a session named after it.
TEST(DemoSession, HelpAndUnknownOptionsWriteNoSession) {
    const QString folder = tempRoot() + "/demo-options";
    QDir().mkpath(folder);
    for (const auto& [argument, status] : {std::pair{"--help", 0}, {"--bogus", 1}}) {
        SCOPED_TRACE(argument);
        QProcess writer;
        writer.setWorkingDirectory(folder);
        writer.start(QCoreApplication::applicationDirPath() + "/tm-demo-session", {argument});
        ASSERT_TRUE(writer.waitForFinished(60000));
        EXPECT_EQ(writer.exitCode(), status);
        EXPECT_TRUE(
            QString::fromLocal8Bit(writer.readAllStandardOutput() + writer.readAllStandardError())
                .contains(status == 0 ? "PATH" : "bogus"));
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
}
