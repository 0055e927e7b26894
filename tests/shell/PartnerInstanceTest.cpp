// The concurrent instance: the partner's argument list and when it is started.

#include "ProgramProcess.h"
#include "ShellFixture.h"

#include "database/DatabaseUtilities.h"
#include "database/SessionOpen.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "shell/CommandLine.h"
#include "shell/PartnerInstance.h"

#include <QCoreApplication>
#include <QDir>

using namespace tally;
using namespace tmtest;

namespace {

class RecordedLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started << program + " | " + arguments.join(' ');
        return true;
    }
    QStringList started;
};

TEST(PartnerArguments, SwitchesOfThePrimaryAreCarriedOverOnlyAsWholeWords) {
    struct Case {
        bool loadBaseStation;
        QStringList primary;
        QString partner;
    };
    const Case cases[] = {
        {true, {"/f:[/c/s.tsd]", "/s", "/pi", "/t3"}, "/f:[/x.tsd] /s /r /pa /t3"},
        {false, {"/m", "/pi"}, "/f:[/x.tsd] /r /pa /m"},
        {false, {"/f:[/home/m /t2/s.tsd]", "/pi"}, "/f:[/x.tsd] /r /pa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartnerArguments("/x.tsd", c.loadBaseStation, c.primary).join(' '), c.partner)
            << c.primary.join(' ').toStdString();
}

// The partner reads back exactly the session the primary has open, whatever its name holds,
// and no switch from it.
TEST(PartnerArguments, ThePartnerReadsTheSessionPathUnchanged) {
    for (const QString path : {"/c/Club] /s [x.tsd", "/c/Pairs [Tue].tsd", "/c/my club/a b.tsd",
                               "/c/x] /h:[1] /m /t3.tsd", "/c/[/f:[y].tsd"}) {
        SCOPED_TRACE(path.toStdString());
        const CommandLine partner = CommandLine::parse(PartnerArguments(path, false, {"/pi"}));
        EXPECT_EQ(partner.sessionPath, path);
        EXPECT_FALSE(partner.loadServer);
        EXPECT_FALSE(partner.handRecordSections);
        EXPECT_FALSE(partner.minimised);
        EXPECT_FALSE(partner.resultTab);
        EXPECT_TRUE(partner.readResults && partner.partner);
        EXPECT_TRUE(partner.malformed.isEmpty());
    }
}

class PartnerInstanceTest : public ShellTest {
protected:
    PartnerInstanceTest() {
        path = openSession(SessionBuilder().mitchell(2));
        StationLink.ServerFound = true;
        StationLink.PacketMode = 1;
    }
    QVariant instanceProperty() {
        return GetDatabaseProperty(OpenSession.SessionDatabase, "TmProInstance");
    }

    RecordedLauncher launcher;
    const ProcessLauncher::ScopedInstall m_launcher{launcher};
    QString path;
};

TEST_F(PartnerInstanceTest, StartsOnlyWithAPacketBaseStationAndRecordsALoadingPartner) {
    StationLink.PacketMode = 0;
    PartnerInstance().start(true, {"/pi"});
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_FALSE(RunningSession.ConcurrentInstanceStarted);

    StationLink.PacketMode = 1;
    PartnerInstance().start(false, {"/pi"});
    EXPECT_TRUE(RunningSession.ConcurrentInstanceStarted);
    EXPECT_FALSE(instanceProperty().isValid() && !instanceProperty().isNull());

    PartnerInstance().start(true, {"/pi"});
    ASSERT_EQ(launcher.started.size(), 2);
    EXPECT_EQ(launcher.started[1],
              QCoreApplication::applicationFilePath() + " | /f:[" + path + "] /s /r /pa");
    EXPECT_EQ(instanceProperty().toInt(), 1);
}

// The partner as a process of its own on a session whose name holds "]", "[", blanks and " /s ":
// it opens exactly that session and loads no base station. While it runs it is the session's
// only partner: the first copy, started again, takes it for its own instead of starting a
// second one, and a second partner started by hand ends at once. Killed, it keeps nobody out.
class RunningPartner : public ShellTest {
protected:
    RunningPartner() {
        SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
        QDir().mkpath(tempRoot() + "/Club] ");
        QString session = SessionBuilder().mitchell(2).build(tempRoot() + "/Club] /s [x.tsd");
        ContinueSession(session);
        path = session;
        StationLink.ServerFound = true;
        StationLink.PacketMode = 1;
    }
    ~RunningPartner() override {
        for (QProcess* program : {&partner, &second}) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    RecordedLauncher launcher;
    const ProcessLauncher::ScopedInstall m_launcher{launcher};
    QString path;
    QProcess partner;
    QProcess second;
};

TEST_F(RunningPartner, IsTheSessionsOnlyPartnerUntilItEnds) {
    ASSERT_TRUE(OpenSession.SessionOpen);
    const QStringList arguments = PartnerArguments(path, false, {"/pi"});
    startProgram(partner, arguments);
    // The partner's lines carry its mark.
    const QString opened = "Tallymaker Pro: Opening database ";
    ASSERT_TRUE(waitForProgramLog(
        partner, [&opened](const QStringList& lines) { return !lines.filter(opened).isEmpty(); }));
    EXPECT_EQ(logLines("/TMProLog.log").filter(opened),
              QStringList{opened + path + " (Access2000 format)"});
    EXPECT_TRUE(logLines("/TMProLog.log").filter("Server reset").isEmpty());

    PartnerInstance().start(true, {"/pi"});
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_TRUE(RunningSession.ConcurrentInstanceStarted);

    startProgram(second, arguments);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(partner.state(), QProcess::Running);

    partner.kill();
    ASSERT_TRUE(partner.waitForFinished(30000));
    PartnerInstance().start(true, {"/pi"});
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0],
              QCoreApplication::applicationFilePath() + " | /f:[" + path + "] /s /r /pa");
}

} // namespace
