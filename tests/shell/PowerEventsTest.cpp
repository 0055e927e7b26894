// Suspend and resume: the base station's port closed before the computer sleeps, and searched
// for again after it resumes when it was connected.

#include "ShellFixture.h"

#include "LogLines.h"
#include "ShellFakes.h"

#include "common/ProgramState.h"
#include "link/LinkState.h"
#include "shell/PowerEvents.h"
#include "shell/ServerDetection.h"

#include <QTreeWidget>

using namespace tally;
using namespace tmtest;

namespace {

class FakePowerSource final : public PowerEventSource {
public:
    void watch(Handler handler) override {
        ++watches;
        m_handler = std::move(handler);
    }
    void unwatch() override { m_handler = nullptr; }
    void send(bool suspending) { m_handler(suspending); }
    bool watching() const { return bool(m_handler); }
    int watches = 0;

private:
    Handler m_handler;
};

class PowerEventsTest : public ShellTest {
protected:
    PowerEventsTest() {
        AddServerInformationRows(window);
        window.detection().timing = {0, 0, 10};
    }
    QString connectionRow() const { return c.lvwWTCPInfo->topLevelItem(0)->text(1); }

    ShellFakes fakes;
    FakePowerSource source;
    PowerHook hook{source};
};

TEST_F(PowerEventsTest, InstallingTwiceWatchesOnceAndRemovingStopsWatching) {
    hook.setPowerHook(&window, false);
    EXPECT_FALSE(hook.installed());
    hook.setPowerHook(&window, true);
    hook.setPowerHook(&window, true);
    EXPECT_EQ(source.watches, 1);
    hook.setPowerHook(&window, false);
    EXPECT_FALSE(source.watching());
}

TEST_F(PowerEventsTest, AConnectedBaseStationIsClosedAtSuspendAndFoundAgainAtResume) {
    sim::StationOptions options;
    options.firmware = "1.2.7";
    options.protocolLevel = 5;
    StationOnPort station(options);
    window.detection().DetectServer(false);
    ASSERT_TRUE(Program.ServerConnected);
    hook.setPowerHook(&window, true);

    source.send(true);
    EXPECT_FALSE(station.port().isOpen());
    EXPECT_EQ(connectionRow(), "Not connected");
    EXPECT_TRUE(window.loop().detectionTimer().isActive());

    source.send(false);
    EXPECT_TRUE(Program.ServerConnected);
    EXPECT_EQ(connectionRow(), "Connected");
    const QStringList log = logLines("/TMProLog.log");
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[1], "Computer suspended (standby)- Connection with server disabled");
    EXPECT_EQ(log[3], "Computer resumed from standby");
}

TEST_F(PowerEventsTest, WithoutABaseStationNothingIsSearchedAtResume) {
    hook.setPowerHook(&window, true);
    source.send(true);
    source.send(false);
    EXPECT_FALSE(Program.ServerConnected);
    EXPECT_EQ(logLines("/TMProLog.log"),
              QStringList({"Computer suspended (standby)- No server connected",
                           "Computer resumed from standby"}));
}

} // namespace
