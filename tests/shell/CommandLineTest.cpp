// The command line: read into its switches, and worked through once in its fixed order.

#include "ShellFixture.h"

#include "LogLines.h"
#include "ShellFakes.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "link/LinkState.h"
#include "platform/LongStep.h"
#include "platform/SettingsStore.h"
#include "shell/CommandLine.h"
#include "shell/CommandLineRun.h"
#include "shell/PaneSplitter.h"
#include "shell/SessionWindowState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>

using namespace tally;
using namespace tmtest;

namespace {

// The switches a command line gives, in one text.
QString switches(const CommandLine& line) {
    // The parts come in a fixed order, whatever order the arguments had: "/s", "/h:[1,2]", "/r"
    // gives "h=1,2 s r". Expected texts in the cases must follow this order, with the tab and the
    // malformed texts last.
    QStringList parts;
    if (line.sessionPath)
        parts << "f=" + *line.sessionPath;
    if (line.handRecordSections)
        parts << "h=" + *line.handRecordSections;
    const std::pair<bool, const char*> flags[] = {{line.loadServer, "s"}, {line.readResults, "r"},
                                                  {line.minimised, "m"},  {line.startPartner, "pi"},
                                                  {line.partner, "pa"},   {line.appLogMode, "log"}};
    for (const auto& [set, name] : flags)
        if (set)
            parts << name;
    if (line.resultTab)
        parts << "t=" + QString::number(*line.resultTab);
    if (!line.malformed.isEmpty())
        parts << "malformed=" + line.malformed.join('|');
    return parts.join(' ');
}

TEST(CommandLine, SwitchesAreWholeWordsAndPathsAreTakenFirst) {
    struct Case {
        QStringList arguments;
        QString switches;
    };
    // A tab number is one character after "/t": 3 stands, while 7, a letter or nothing gives 5. In
    // the last row nothing is a switch: "/t34" and "/tmp" are too long, "/S" has the wrong case
    // and "-s" the wrong sign.
    const Case cases[] = {
        {{}, ""},
        // A path is never read for switches, whatever it holds.
        {{"/f:[/srv/tmp/s.tsd]"}, "f=/srv/tmp/s.tsd"},
        {{"/f:[/home/pa/r/m/x.tsd]", "/r"}, "f=/home/pa/r/m/x.tsd r"},
        // Spaces in a path, the words of the shell joined again.
        {{"/f:[/home/my", "club", "/s/x.tsd]", "/s"}, "f=/home/my club /s/x.tsd s"},
        {{"/f:[a.tsd]/s"}, "f=a.tsd s"},
        // A path runs to the last "]" of its argument: brackets, blanks and switch texts in a
        // session's name stay in the path.
        {{"/f:[/c/Pairs [Tue].tsd]"}, "f=/c/Pairs [Tue].tsd"},
        {{"/f:[/c/Club] /s [x.tsd]", "/r", "/pa"}, "f=/c/Club] /s [x.tsd r pa"},
        {{"/f:[/c/a] /h:[1] /m.tsd]", "/h:[2]"}, "f=/c/a] /h:[1] /m.tsd h=2"},
        {{"/f:[/c/Pairs", "[Tue].tsd]", "/m"}, "f=/c/Pairs [Tue].tsd m"},
        {{"/f:[/x.tsd]", "/s", "/h:[1,2]", "/r"}, "f=/x.tsd h=1,2 s r"},
        {{"/h:[3]", "/pi", "/pa", "/m", "/applogmodeon"}, "h=3 m pi pa log"},
        // A second value of a switch is ignored: the first path and sections stand.
        {{"/f:[/first.tsd]", "/f:[/second.tsd]", "/h:[1]", "/h:[2]"}, "f=/first.tsd h=1"},
        // A missing "]" takes the rest of the line with it.
        {{"/f:[/x.tsd", "/s", "/r"}, "malformed=/f:[/x.tsd /s /r"},
        {{"/s", "/h:[1,2", "/r"}, "s malformed=/h:[1,2 /r"},
        {{"/f", "/s"}, "s malformed=/f"},
        {{"/t3"}, "t=3"},
        {{"/t7"}, "t=5"},
        {{"/t"}, "t=5"},
        {{"/tx"}, "t=5"},
        {{"/t34", "/S", "/rr", "-s", "/tmp"}, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(test.arguments);
        EXPECT_EQ(switches(line), test.switches);
        // Emptiness follows the arguments, not the switches found: the last case sets no switch
        // and still isn't empty.
        EXPECT_EQ(line.empty(), test.arguments.isEmpty());
    }
}

// A base station found, and the command line worked through with fakes for what it calls.
class CommandLineRunTest : public ShellTest {
protected:
    // The link state is filled in by hand instead of being detected. It has to agree with the
    // station on the port, so a test that puts another kind of station there must change these
    // fields too.
    CommandLineRunTest() {
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = "1.2.7";
        StationLink.ServerProtocolLevel = 5;
        StationLink.ServerFound = true;
        ProgramStatus.ServerConnected = true;
    }
    void run(const QStringList& arguments) {
        // The arguments go in twice, once parsed and once as they were typed; the typed words turn
        // up again in the call that starts the partner.
        ProcessCommandLineParameters(window, CommandLine::parse(arguments), arguments);
    }
    // Removes the session file of an earlier call first, as a test may ask for a session twice. A
    // session still open on that file must be closed before the second call. The movement gives
    // three tables, the number the load checks count on.
    QString sessionFile() {
        QFile::remove(tempRoot() + "/session.tsd");
        return SessionBuilder().mitchell(3).client(computer()).build();
    }

    StationOnPort line;
    // Takes the place of the window's services and keeps each call as a text in `calls`, so a test
    // can compare both the calls and their order.
    ShellFakes fakes{window.services()};
};

TEST_F(CommandLineRunTest, ASessionIsOpenedResetLoadedAndReadWithoutReports) {
    const QString path = sessionFile();
    run({"/f:[" + path + "]", "/s", "/h:[1,2]", "/r"});

    EXPECT_TRUE(OpenSession.SessionOpen);
    ASSERT_FALSE(line.executedCodes().isEmpty());
    EXPECT_EQ(line.executedCodes().first(), 3);  // the reset
    EXPECT_EQ(line.executedCodes().count(5), 3); // this computer's three tables added
    EXPECT_EQ(line.executedCodes().last(), 32);  // then the movement flags
    EXPECT_EQ(line.station().tables().size(), 3u);
    // A status other than 0 marks a table as loaded, so the session file has to agree with the
    // three tables on the station.
    EXPECT_EQ(
        OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "Tables" WHERE "Status"<>0)")
            .toInt32(),
        3);
    EXPECT_EQ(c.tbsTafels->currentIndex(), 1);      // this computer's tables
    EXPECT_EQ(provisioning.reports, QStringList()); // "/r": no report
    // Player names go first, then the hand records, and reading is switched on last. The section
    // list is passed on as typed: "1,2" arrives although the session has one section.
    EXPECT_EQ(fakes.calls,
              QStringList({"sendUpdatedPlayerNames(0)", "sendHandRecordsForSections(1,2,,0)",
                           "setServerReadStatus(1)"}));
    EXPECT_EQ(GetDatabaseProperty(OpenSession.SessionDatabase, "SessionStatus").toInt(), 0);
    EXPECT_TRUE(readTextFile(GetLogFileLocation() + "/TMProLog.log").contains("Server reset"));
}

// Without "/r" the load's report is shown, but only once the command line's steps have all
// ended: the results are read while it stands.
TEST_F(CommandLineRunTest, TheReportWithoutReadingIsShownAfterTheSteps) {
    MainWindowProvisioning shown(window); // the report window shown, not kept
    const ProvisioningWindows::ScopedInstall shownInstalled(shown);
    QList<bool> shownInsideAStep;
    QTimer watch;
    // A zero timer fires whenever an event loop runs, also one nested inside a step. A report
    // opened too early would thus be caught here, with LongStep::underWay() true.
    QObject::connect(&watch, &QTimer::timeout, &testScope(), [&] {
        for (QWidget* open : QApplication::topLevelWidgets()) {
            auto* const report = qobject_cast<QDialog*>(open);
            if (!report || open->objectName() != "frmResultReport" || !open->isVisible())
                continue;
            shownInsideAStep << LongStep::underWay();
            // Closes the report at once, so it is noted a single time and nothing goes on waiting
            // for it.
            report->reject();
        }
    });
    watch.start(0);
    run({"/f:[" + sessionFile() + "]", "/s"});
    EXPECT_TRUE(shownInsideAStep.isEmpty());
    // The report was only posted by the run; delivering the posted events brings it up, exactly
    // once and outside the steps.
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(shownInsideAStep, testing::ElementsAre(false));
}

TEST_F(CommandLineRunTest, ResetWithoutASessionIsRefused) {
    run({"/s", "/r"});
    EXPECT_TRUE(line.executedCodes().isEmpty());
    EXPECT_EQ(fakes.calls, QStringList()); // nor is reading switched on without a session
    // One line for the refused reset; the refused "/r" adds none.
    ASSERT_EQ(logLines("/ErrLog.log").size(), 1);
    EXPECT_TRUE(logLines("/ErrLog.log")[0].contains("/s without an open session"));
}

TEST_F(CommandLineRunTest, KeepingTheResultsOfTheScoringProgramEndsTheRun) {
    // The question needs both this setting and a row of results in the session file, which is
    // written next.
    SettingsStore::save(kSettingsApp, "Settings", "ScoringProgram", "1");
    const QString path = sessionFile();
    {
        // Kept in a block of its own, so this connection is gone before the run opens the same
        // file.
        db::Database file = db::Database::open(path);
        file.execute(R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board")
                        VALUES (1,1,1,1))");
    }
    prompts().answerMessage(PromptResult::No);
    // The later switches are there to prove that they don't run: each would leave a trace in the
    // calls, the chosen tab or the log flag checked below.
    run({"/f:[" + path + "]", "/s", "/r", "/t3", "/applogmodeon", "/pi"});
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.startsWith("The results file contains data."));
    EXPECT_EQ(prompts().messages()[0].defaultButton, 2);
    EXPECT_TRUE(line.executedCodes().isEmpty());
    EXPECT_EQ(fakes.calls, QStringList());
    EXPECT_EQ(c.tabResults->currentIndex(), 0);
    EXPECT_FALSE(ProgramStatus.AppLogMode);
}

TEST_F(CommandLineRunTest, AFailedResetLoadsNothingAndTheLaterSwitchesStillRun) {
    // Command 3 is the reset. The station answers it with code 10 and no data, which the program
    // takes as a failure.
    line.station().setCommand(3, [](sim::BaseStation&, const Bytes&) {
        return sim::Reply{10, {}};
    });
    // Queued before the run, although the notice that uses it appears only when the posted events
    // are delivered.
    prompts().answerMessage(PromptResult::Ok);
    run({"/f:[" + sessionFile() + "]", "/s", "/h:[1]", "/r", "/pi", "/t7", "/applogmodeon"});
    EXPECT_TRUE(prompts().messages().empty()) << "the notice stood inside the steps";
    QCoreApplication::sendPostedEvents(); // the notice comes once the steps have ended
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text, "Failed to reset server.");
    // The partner starts before reading is switched on, though "/r" was typed before "/pi": the
    // order is the program's own. No player names or hand records are sent, as they belong to the
    // load that the failed reset skipped.
    EXPECT_EQ(fakes.calls, QStringList({"startPartner(0,/f:[" + OpenSession.SessionDatabase.name() +
                                            "] /s /h:[1] /r /pi /t7 /applogmodeon)",
                                        "setServerReadStatus(1)"}));
    // "/t7" is read as tab 5, and the tab bar counts from 0, hence 4.
    EXPECT_EQ(c.tabResults->currentIndex(), 4);
    EXPECT_EQ(c.HsplitterRight->position(), 100); // the players tab has no filter pane
    EXPECT_TRUE(ProgramStatus.AppLogMode);
}

TEST_F(CommandLineRunTest, HandRecordsGoOnlyToBaseStationsThatTakeThem) {
    sim::StationOptions byteStation;
    byteStation.packetProtocol = false;
    byteStation.firmware = "1.1";
    byteStation.protocolLevel = -1;
    // A second station, without the packet protocol, serves this part of the test; the link fields
    // set next describe it to the program.
    StationOnPort byteLine(byteStation, false);
    StationLink.PacketMode = 0;
    StationLink.ServerFirmwareText = "1.1";
    run({"/f:[" + sessionFile() + "]", "/s", "/h:[1]"});
    // Neither player names nor hand records are sent, yet the three tables are loaded: only the
    // extras depend on the kind of station.
    EXPECT_EQ(fakes.calls, QStringList());
    EXPECT_EQ(byteLine.station().tables().size(), 3u);
    EXPECT_EQ(provisioning.reports.size(), 1); // the loading report

    // The session must be closed and the calls cleared before the second round, because
    // sessionFile() removes and rebuilds the file and the comparison below covers the whole list.
    CloseSessionDatabase();
    fakes.calls.clear();
    StationLink.ServerFirmwareText = "1.2.1c"; // a recorder
    SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
    run({"/f:[" + sessionFile() + "]", "/s", "/h:[4]"});
    // With the setting on, the analysis comes before the sending.
    EXPECT_EQ(fakes.calls, QStringList({"analyseHandRecords", "sendHandRecordsForSections(4,,1)"}));
    // Without "/s" nothing is sent.
    fakes.calls.clear();
    run({"/h:[4]"});
    EXPECT_EQ(fakes.calls, QStringList());
}

TEST_F(CommandLineRunTest, NoBaseStationSkipsItsPartAndReading) {
    // Takes back what the constructor set up. The simulated station stays on the port, so the
    // empty list of executed codes shows that the program didn't even try it.
    StationLink.ServerFound = false;
    ProgramStatus.ServerConnected = false;
    run({"/f:[" + sessionFile() + "]", "/s", "/r", "/m"});
    EXPECT_TRUE(OpenSession.SessionOpen);
    EXPECT_TRUE(line.executedCodes().isEmpty());
    EXPECT_EQ(fakes.calls, QStringList());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(CommandLineRunTest, MinimisedOnlyWithoutTheOptionsDialog) {
    SettingsStore::save(kSettingsApp, "Settings", "ShowOptions", "yes");
    run({"/m"});
    // The flag is checked instead of the window's state: it stays false while the options dialog
    // is set to show, and the second run, with the dialog off, sets it.
    EXPECT_FALSE(window.booRestoreAfterMinimized);
    SettingsStore::save(kSettingsApp, "Settings", "ShowOptions", "no");
    run({"/m"});
    EXPECT_TRUE(window.booRestoreAfterMinimized);
}

TEST_F(CommandLineRunTest, AppPublicationStartsTheSessionOnTheAppServer) {
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    // Makes the fake's initializeCommunication report failure; the upload window must still be
    // closed and the error logged.
    fakes.communication = false;
    run({"/f:[" + sessionFile() + "]", "/s"});
    // Cuts off the calls made by the load, leaving those from the upload window on.
    EXPECT_EQ(fakes.calls.mid(fakes.calls.indexOf("showUploadStatusWindow")),
              QStringList({"showUploadStatusWindow", "initializeCommunication(1)",
                           "closeUploadStatusWindowLater"}));
    ASSERT_EQ(logLines("/ErrLog.log").size(), 1);
    EXPECT_TRUE(logLines("/ErrLog.log")[0].endsWith(
        "basStartup.ProcessCommandLineParameters error; ETID=71; "
        "Initialize communication failed, session upload "
        "cancelled"));
}

TEST_F(CommandLineRunTest, AMalformedSwitchIsLoggedOnceAndIgnored) {
    // The missing "]" takes "/s" into the malformed text, so there is no reset to refuse either,
    // and the log holds one line with everything from "/f" on.
    run({"/f:[/nowhere.tsd", "/s"});
    EXPECT_FALSE(OpenSession.SessionOpen);
    EXPECT_TRUE(line.executedCodes().isEmpty());
    ASSERT_EQ(logLines("/ErrLog.log").size(), 1);
    EXPECT_TRUE(logLines("/ErrLog.log")[0].endsWith("/f:[/nowhere.tsd /s"));
}

TEST_F(CommandLineRunTest, ASectionWhoseLetterGivesNoNumberIsLeftOutAndTheOthersLoad) {
    // Collects the boxes that are shown without waiting for an answer; the ordinary prompts have
    // to stay empty beside them.
    UnansweredBoxes boxes;
    // Three sections with 2, 3 and 2 tables. Only section 2, with letter B, can be loaded, so 3 of
    // the 7 tables reach the station. The letter given as "%s" comes back as "%S" in the messages.
    const QString path = SessionBuilder()
                             .mitchell(2)
                             .letter("'")
                             .mitchell(3)
                             .letter("B")
                             .mitchell(2)
                             .letter("%s")
                             .client(computer())
                             .build();
    run({"/f:[" + path + "]", "/s"});

    ASSERT_TRUE(OpenSession.SessionOpen);
    EXPECT_TRUE(prompts().messages().empty()); // nothing waits for an answer
    ASSERT_EQ(boxes.open.size(), 1);
    EXPECT_TRUE(boxes.open[0].contains("Section 1 has the letter \"'\""))
        << boxes.open[0].toStdString();
    EXPECT_TRUE(boxes.open[0].contains("Section 3 has the letter \"%S\""))
        << boxes.open[0].toStdString();
    EXPECT_EQ(line.executedCodes().count(5), 3);
    EXPECT_EQ(line.station().tables().size(), 3u);
    // Joins section and table of each loaded row, such as "2-1", to show that the three tables are
    // those of section 2 and not just any three.
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT group_concat("Section" || '-' || "Table") FROM "Tables"
                             WHERE "Status"<>0)")
                  .toText(),
              "2-1,2-2,2-3");
    ASSERT_EQ(provisioning.reports.size(), 1);
    for (const QString letter : {"'", "%S"})
        for (const QString table : {"1", "2"}) {
            // Expected four times, for two refused letters with two tables each: the report names
            // every table left out, while the box names each section once.
            const QString refused = "Adding section " + letter + " - table " + table +
                                    ": refused, the letter \"" + letter +
                                    "\" gives the section no number on the terminals\r\n";
            EXPECT_TRUE(provisioning.reports[0].contains(refused))
                << (refused + provisioning.reports[0]).toStdString();
        }
}

TEST_F(CommandLineRunTest, AFailingStepIsReportedAndTheNextOneRuns) {
    const QString path = sessionFile();
    // The terminal options step fails: the loading still runs.
    SettingsStore::save(kSettingsApp, "Settings", "ShowOptions", "yes");
    class FailingOptions final : public TerminalOptionsDialog {
    public:
        void show(QWidget*) override {}
        // With the options dialog set to show, opening the session calls this one; the throw
        // stands for a step that fails halfway through the run.
        void showForNewSession(QWidget*) override {
            throw TmError(ErrorNumber::FileNotFound, "File not found");
        }
    } failing;
    const ScopedService optionsSet(window.services().terminalOptions, failing);
    // Answers the error message with Yes, after which the run goes on to the reset and the load.
    prompts().answerMessage(PromptResult::Yes);
    run({"/f:[" + path + "]", "/s"});
    ASSERT_EQ(prompts().messages().size(), 1u);
    // The number after ETID tells which step failed; the tables counted next show that the steps
    // behind it still ran.
    EXPECT_TRUE(prompts().messages()[0].text.contains("ProcessCommandLineParameters; ETID=4"));
    EXPECT_EQ(line.station().tables().size(), 3u);
}

} // namespace
