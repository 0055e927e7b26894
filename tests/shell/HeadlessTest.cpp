// The program as a process of its own without a display: it never waits on a box nobody sees.
// Each box is a line on standard error, and a run that ends up with no session ends.

#include "ProgramProcess.h"

#include "common/Settings.h"
#include "fixtures/DealFixture.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/SingleCopyLock.h"
#include "platform/db/Database.h"
#include "shell/StartUp.h"
#include "support/LeftCopies.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>
#include <vector>

using namespace tally;
using namespace tmtest;

namespace {

struct ProgramRun {
    int exitCode = -1;  // -1: it did not end, or crashed
    QStringList said;   // the program's own lines on standard error
    QString everything; // all it wrote there
};

// Runs the program with `environment` changed by `changes` (an empty value removes the name) and
// waits for it to end while it works.
ProgramRun runProgram(const QStringList& arguments, const QList<QPair<QString, QString>>& changes) {
    QProcessEnvironment environment = programEnvironment();
    for (const auto& [name, value] : changes) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationDirPath() + "/tmpro", arguments);
    ProgramRun run;
    if (!waitForEnd(program)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    run.everything = QString::fromLocal8Bit(program.readAllStandardError());
    run.said = run.everything.split('\n').filter(QRegularExpression("^tmpro: "));
    return run;
}

QString procText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// An X display that no server runs on this machine: no socket of it in the X socket folder or in
// the abstract namespace, no server's lock file, and nothing listening on its TCP port, where a
// client turns when the socket fails. A fixed number may well be running somewhere.
QString absentDisplay() {
    const QString sockets = procText("/proc/net/unix");
    const QString listening = procText("/proc/net/tcp") + procText("/proc/net/tcp6");
    for (int number = 90; number < 1000; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (QFileInfo::exists(socket) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            sockets.contains(QRegularExpression(" @?" + QRegularExpression::escape(socket) + "$",
                                                QRegularExpression::MultilineOption)) ||
            listening.contains(
                QRegularExpression(QStringLiteral(":%1 [0-9A-F:]+ 0A ")
                                       .arg(6000 + number, 4, 16, QLatin1Char('0'))
                                       .toUpper())))
            continue;
        return QStringLiteral(":%1").arg(number);
    }
    return {};
}

class Headless : public ::testing::Test {
protected:
    Headless() { SettingsStore::save(kSettingsApp, "Settings", "Language", "0"); }
};

TEST_F(Headless, EveryBoxIsALineAndARunWithoutASessionEnds) {
    const QString missing = tempRoot() + "/missing.tsd";
    const QString text = tempRoot() + "/notes.tsd";
    writeTextFile(text, "Monday: 12 tables\n");
    const QString other = tempRoot() + "/other program.tsd";
    db::Database::create(other).execute(R"(CREATE TABLE "Invoices" ("ID" INTEGER))");
    const QString notSession = "is not a Tallymaker session database";
    const struct Case {
        const char* name;
        QString file;
        bool secondCopy;
        QString box; // in the line of the box
    } cases[] = {
        {"a missing session file", missing, false, missing},
        {"a file that is no database", text, false, "try repairing the database?"},
        {"another program's database", other, false, other + " " + notSession},
        {"a second copy", missing, true, "You cannot run more than one instance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SingleCopyLock> running;
        if (c.secondCopy)
            running = TakeInstanceLock();
        const ProgramRun run = runProgram({"/f:[" + c.file + "]", "/s", "/r"}, {});
        EXPECT_EQ(run.exitCode, 1) << run.said.join('\n').toStdString();
        ASSERT_FALSE(run.said.isEmpty());
        EXPECT_TRUE(run.said.join('\n').contains(c.box)) << run.said.join('\n').toStdString();
        // The window platform's notices of what it cannot do stay off standard error.
        EXPECT_FALSE(run.everything.contains("propagateSizeHints")) << run.everything.toStdString();
        if (!c.secondCopy) {
            EXPECT_TRUE(run.said.last().contains("no session is open"))
                << run.said.join('\n').toStdString();
        }
    }
}

// A start removes the private copies (of files judged) that killed copies of the program left.
TEST_F(Headless, AStartRemovesThePrivateCopiesThatKilledCopiesLeft) {
    const QString left = leftJudgedCopy(goneProcess());
    const QString living = leftJudgedCopy(::getpid());
    const ProgramRun run = runProgram({"/f:[" + tempRoot() + "/missing.tsd]", "/s", "/r"}, {});
    EXPECT_EQ(run.exitCode, 1) << run.said.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(living + "/judged.tsd"));
}

// Without a data folder (none can be made) the program still starts and runs, its stores in
// memory, and says so once: it ends as any run without a session does, not by an abort.
TEST_F(Headless, WithoutADataFolderTheProgramRunsAndSaysSo) {
    const QString blocked = tempRoot() + "/blocked data";
    writeTextFile(blocked + "/Tallymaker Control", "a file where the data folder would be");
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> changes;
        QString folder; // the data folder said
    };
    std::vector<Case> cases{
        {"a data home no one may write in", {{"XDG_DATA_HOME", "/proc"}},
         "/proc/Tallymaker Control"},
        {"a file in the data folder's place", {{"XDG_DATA_HOME", blocked}},
         blocked + "/Tallymaker Control"},
    };
    // Without a home the data home is "/.local/share": root could make that, and would write
    // outside the test's folders.
    if (::geteuid() != 0)
        cases.push_back({"no home", {{"XDG_DATA_HOME", ""}, {"HOME", ""}},
                         "/.local/share/Tallymaker Control"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram({"/f:[" + tempRoot() + "/missing.tsd]", "/r"}, c.changes);
        const QString said = run.said.join('\n');
        EXPECT_EQ(run.exitCode, 1) << run.everything.toStdString();
        EXPECT_TRUE(run.said.last().contains("no session is open")) << said.toStdString();
        QStringList told = run.said.filter("A folder of the program's is not used");
        ASSERT_FALSE(told.isEmpty()) << said.toStdString();
        EXPECT_TRUE(told[0].contains(c.folder)) << said.toStdString();
        EXPECT_TRUE(told.join('\n').contains("kept in memory only")) << said.toStdString();
        EXPECT_EQ(told.removeDuplicates(), 0) << said.toStdString();
        // No log goes elsewhere instead, the program's own folder included.
        EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/TMProLog.log"));
    }
}

// Without a display Qt would abort with advice about reinstalling: the program says in one line
// of its own that there is none and how to run without one, and ends with status 1.
TEST_F(Headless, WithoutADisplayTheProgramSaysHowToRunAndEnds) {
    const QList<QPair<QString, QString>> none = {
        {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const QString absent = absentDisplay();
    ASSERT_FALSE(absent.isEmpty()) << "every X display from :90 to :999 is in use";
    const struct Case {
        const char* name;
        QList<QPair<QString, QString>> changes;
    } cases[] = {
        {"none named", none},
        {"one named that is not there", none + QList<QPair<QString, QString>>{{"DISPLAY", absent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram({}, c.changes);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.said.size(), 1) << run.said.join('\n').toStdString();
        EXPECT_TRUE(run.said[0].contains("no display")) << run.said[0].toStdString();
        EXPECT_TRUE(run.said[0].contains("QT_QPA_PLATFORM=offscreen")) << run.said[0].toStdString();
    }
}

// A window on the command line's path or opened by a timer would wait for an answer nobody can
// give: without a display it is left out with one line on standard error, and the run goes on to
// its end. The base station's terminals play the whole session and the program closes itself
// after it, so an exit status 0 means that every switch after the window was worked through.
struct WindowCase {
    const char* name;
    QList<QPair<QString, QString>> settings; // "Group/Key" and its value
    QStringList stationOptions;              // besides --play
    QStringList skipped;                     // the start of each skipped window's line
};

void PrintTo(const WindowCase& windowCase, std::ostream* out) {
    *out << windowCase.name;
}

class HeadlessWindows : public Headless, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(HeadlessWindows, AreLeftOutWithALineAndTheRunGoesOnToItsEnd) {
    const WindowCase& c = GetParam();
    SettingsStore::save(kSettingsApp, "Settings", "ShutDown", "yes");
    for (const auto& [key, value] : c.settings)
        SettingsStore::save(kSettingsApp, key.section('/', 0, 0), key.section('/', 1), value);
    const QString path = SessionBuilder()
                             .mitchell(3, 2)
                             .clientOptions()
                             .client(GetLocalComputerName())
                             .build(tempRoot() + "/club night.tsd");
    AddFixtureDealsToSession(path, sourceDir(), 6);
    QProcess station;
    station.start(binary("tm-basesim"), QStringList{"--play"} + c.stationOptions);
    ASSERT_TRUE(station.waitForReadyRead(60000));
    const QString device = QString::fromLocal8Bit(station.readLine()).trimmed();

    const ProgramRun run = runProgram(
        {"/f:[" + path + "]", "/s", "/h:[1]", "/r", "/m", "/t3", "/applogmodeon"},
        {{"TALLYMAKER_EXTRA_PORTS", device + "=USB\\VID_04D8&PID_FE88"}});
    station.kill();
    station.waitForFinished(5000);

    EXPECT_EQ(run.exitCode, 0) << run.everything.toStdString();
    for (const QString& window : c.skipped) {
        const QStringList lines = run.said.filter("tmpro: " + window + " is not shown");
        ASSERT_EQ(lines.size(), 1) << run.everything.toStdString();
        EXPECT_TRUE(lines[0].contains("(no display to answer on: ")) << lines[0].toStdString();
    }
    const QStringList log = logLines("/TMProLog.log");
    EXPECT_EQ(log.filter(" added to server (3 rounds, 6 boards)").size(), 3) << log.join('\n').toStdString();
    db::Database file = db::Database::open(path);
    EXPECT_EQ(file.lookup(R"(SELECT COUNT(*) FROM "ReceivedData")").toInt32(), 18);
}

const QString kShowOptions = "Settings/ShowOptions";
const QString kAppPublication = "App/AppPublication";
const QString kShowSessionWindow = "App/ShowSessionWindow";
const QString kOptionsWindow = "The terminal options window";
const QString kSessionsWindow = "The app sessions window";

INSTANTIATE_TEST_SUITE_P(
    Windows, HeadlessWindows,
    ::testing::Values(
        WindowCase{"TerminalOptionsAtTheReset", {{kShowOptions, "yes"}}, {}, {kOptionsWindow}},
        WindowCase{"AppSessionsAtThePublication",
                   {{kAppPublication, "yes"}, {kShowSessionWindow, "yes"}},
                   {},
                   {kSessionsWindow}},
        WindowCase{"EveryShowSettingOn",
                   {{kShowOptions, "yes"}, {kAppPublication, "yes"}, {kShowSessionWindow, "yes"}},
                   {},
                   {kOptionsWindow, kSessionsWindow}},
        WindowCase{"RegionOfABaseStationWithoutOne", {}, {"--region", "0"}, {"The region window"}}),
    [](const ::testing::TestParamInfo<WindowCase>& param) { return std::string(param.param.name); });

} // namespace
