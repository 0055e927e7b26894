// Nothing a test leaves in the link reaches the next test: the harness's process reset puts the
// link's values, its ports and its installed services back as a fresh process has them.

#include "link/LinkState.h"
#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "basestation/StationPort.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "link/ServerServices.h"
#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>

using namespace tally;

namespace {

class NoDevices final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return {}; }
};

class NoDialog final : public RegionSelectionDialog {
public:
    bool show() override { return true; }
};

// Each case first checks that the link starts as in a fresh process, then leaves behind what a
// careless test would: every value changed, ports and services installed and never taken back
// (which no longer exist after it), and the device port left open on a line. Whichever case
// runs second shows that none of it reached it, in any order.
class LinkReset : public testing::Test {
protected:
    static void expectFreshLink() {
        EXPECT_EQ(StationLink.PacketMode, 0);
        EXPECT_FALSE(StationLink.ServerFound);
        EXPECT_EQ(StationLink.ServerProtocolLevel, 0);
        EXPECT_FALSE(StationLink.ByteLogMode);
        EXPECT_FALSE(StationLink.ByteLogNewExchange);
        EXPECT_FALSE(StationLink.ByteLogByFailure);
        EXPECT_TRUE(StationLink.ServerFirmwareText.isEmpty());
        EXPECT_TRUE(StationLink.ServerBatteryText.isEmpty());
        EXPECT_FALSE(StationLink.LowBatteryWarned);
        for (const int selector : {0, 1, LinkPorts::kCable}) {
            EXPECT_TRUE(LinkPorts::port(selector).portName().isEmpty()) << selector;
            EXPECT_FALSE(LinkPorts::port(selector).isOpen()) << selector;
        }
        EXPECT_EQ(&SystemSerialDevices::current(), &SystemSerialDevices::fallback());
        EXPECT_EQ(&RegionSelectionDialog::current(), &RegionSelectionDialog::fallback());
    }

    static void leaveTheLinkDirty() {
        StationLink.PacketMode = 1;
        StationLink.ServerFound = true;
        StationLink.ServerProtocolLevel = 5;
        StationLink.ByteLogMode = true;
        StationLink.ByteLogNewExchange = true;
        StationLink.ByteLogByFailure = true;
        StationLink.ServerFirmwareText = "1.2.7";
        StationLink.ServerBatteryText = "42%";
        StationLink.LowBatteryWarned = true;

        sim::BaseStation station;
        const sim::PtyStation line(station);
        LinkPorts::server().setPortName(line.devicePath());
        LinkPorts::server().open();

        sim::StationPort installed(station);
        installed.setPortName("/dev/left-behind");
        LinkPorts::installSecond(&installed);
        NoDevices devices;
        SystemSerialDevices::install(&devices);
        NoDialog dialog;
        RegionSelectionDialog::install(&dialog);
    }
};

} // namespace

TEST_F(LinkReset, OneCaseLeavesTheLinkDirty) {
    expectFreshLink();
    leaveTheLinkDirty();
}

TEST_F(LinkReset, AnotherCaseLeavesTheLinkDirty) {
    expectFreshLink();
    leaveTheLinkDirty();
}

TEST(LinkPorts, AScopedInstallPutsBackThePortItReplaced) {
    sim::BaseStation station;
    sim::StationPort outer(station);
    sim::StationPort inner(station);
    SerialPort& device = LinkPorts::server();
    {
        const LinkPorts::ScopedInstall outerInstalled(0, outer);
        {
            const LinkPorts::ScopedInstall innerInstalled(0, inner);
            EXPECT_EQ(&LinkPorts::server(), &inner);
            EXPECT_NE(&LinkPorts::second(), &inner); // the other port stays
        }
        EXPECT_EQ(&LinkPorts::server(), &outer);
    }
    EXPECT_EQ(&LinkPorts::server(), &device);
}
