// The concurrent instance: the partner's argument list and when it is started.

#include "ShellFixture.h"

#include "database/DatabaseUtilities.h"
#include "link/LinkState.h"
#include "session/LiveSessionState.h"
#include "shell/PartnerInstance.h"

#include <QCoreApplication>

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

} // namespace
