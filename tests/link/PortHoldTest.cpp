// A serial device is held by one process at a time: a device another instance of the program
// holds (a process of its own here) is neither opened nor probed by the searches, and another
// instance is refused the device the program holds.

#include "LinkFixture.h"
#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "common/Settings.h"
#include "link/Detection.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/serial/DevicePort.h"
#include "support/ErrorNumber.h"
#include "support/PortHolderProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tally;

namespace {

class NoSystemPorts final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return {}; }
};

class PortHold : public testing::Test {
protected:
    PortHold() { m_line.start(); }
    long received() const { return m_station.received; }
    QString device() const { return m_line.devicePath(); }

    CountingStation m_station; // on a pseudo-terminal
    sim::PtyStation m_line{m_station};
    NoSystemPorts m_noSystemPorts;
    const SystemSerialDevices::ScopedInstall m_system{m_noSystemPorts};
    tmtest::ScopedEnvironment m_listed{"TALLYMAKER_EXTRA_PORTS", m_line.devicePath()};
};

constexpr ProbeTiming kNoPauses{0, 0, 10};

} // namespace

TEST_F(PortHold, ADeviceAnotherInstanceHoldsIsNeitherOpenedNorProbed) {
    tmtest::PortHolderProcess other(device());
    ASSERT_EQ(other.firstLine, "held");

    DevicePort port(device());
    try {
        port.open();
        FAIL() << "the held device opened";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::PortCannotOpen);
        EXPECT_TRUE(error.description().contains(device())) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains("another program holds it"));
    }
    EXPECT_FALSE(port.isOpen());

    QString version;
    QString found;
    EXPECT_FALSE(ProbeServerPorts(version, found, false, false, kNoPauses));
    QString name;
    EXPECT_FALSE(DetectTerminalOnCable(name, version, kNoPauses));
    EXPECT_FALSE(LinkPorts::server().isOpen());
    EXPECT_FALSE(LinkPorts::cable().isOpen());
    EXPECT_EQ(received(), 0);

    // Once the other instance lets go, the same search finds the base station there.
    EXPECT_EQ(other.release(), 0);
    EXPECT_TRUE(ProbeServerPorts(version, found, false, false, kNoPauses));
    EXPECT_EQ(found, device());
    EXPECT_GT(received(), 0);
    LinkPorts::server().close();
}

TEST_F(PortHold, AnotherInstanceIsRefusedTheDeviceTheProgramHolds) {
    DevicePort port(device());
    port.open();
    tmtest::PortHolderProcess refused(device());
    EXPECT_TRUE(refused.firstLine.startsWith(
        QStringLiteral("refused %1 ").arg(ErrorNumber::PortCannotOpen)))
        << refused.firstLine.toStdString();
    EXPECT_EQ(refused.release(), 3);

    // Closing the port lets the device go.
    port.close();
    tmtest::PortHolderProcess later(device());
    EXPECT_EQ(later.firstLine, "held");
    EXPECT_EQ(later.release(), 0);
}

// Two USB base stations, the first held by another program: the search passes over it to the
// second, which it then uses, and names the held port once in the program log however often it
// searches.
TEST_F(PortHold, AUsbStationAnotherProgramHoldsIsPassedOverToTheNextOne) {
    CountingStation free;
    sim::PtyStation freeLine(free);
    freeLine.start();
    const tmtest::ScopedEnvironment listed("TALLYMAKER_EXTRA_PORTS",
                                           device() + "=" + kUsbServerHardwareId + ":" +
                                               freeLine.devicePath() + "=" + kUsbServerHardwareId);
    tmtest::PortHolderProcess other(device());
    ASSERT_EQ(other.firstLine, "held");

    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "at start-up" : "later");
        ASSERT_TRUE(FindUsbServerPort());
        EXPECT_EQ(GetUSBPort(), device());
        StationLink.PacketMode = 1;
        QString version;
        QString found;
        ASSERT_TRUE(ProbeServerPorts(version, found, atStartUp, true, kNoPauses));
        EXPECT_EQ(found, freeLine.devicePath());
        EXPECT_EQ(GetUSBPort(), freeLine.devicePath());
        EXPECT_TRUE(LinkPorts::server().isOpen());
        LinkPorts::server().close();
    }
    EXPECT_EQ(received(), 0);
    EXPECT_EQ(
        LinkTest::logLines("TMProLog.log"),
        QStringList{"USB server at port " + device() + " is held by another program; passed over"});
    freeLine.stop();
}
