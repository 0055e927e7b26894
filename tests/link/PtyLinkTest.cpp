// Both framings through a real serial port on a pseudo-terminal: the station served on a
// thread of the test, and the tm-basesim executable.

#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "link/CommandExchange.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/serial/DevicePort.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;
using sim::FaultKind;

namespace {

// A bound on what the other side does anyway; a passing test never waits it out.
constexpr int kWaitMs = 60000;

// Tests here run the real exchange code against a station that answers from another thread, so the
// station is reached only under the line's mutex once serving has begun. The port is installed by
// pointer into the link and belongs to the fixture.
class PtyLink : public testing::Test {
protected:
    // Serves a station with these options and opens the program's port on its line.
    void serve(sim::StationOptions options) {
        // The program has to frame its commands as the station expects, and the flag is read here
        // because the options are moved from in the next statement.
        StationLink.PacketMode = options.packetProtocol ? 1 : 0;
        m_station = std::make_unique<sim::BaseStation>(std::move(options));
        m_line = std::make_unique<sim::PtyStation>(*m_station);
        m_line->start();
        openPort(m_line->devicePath());
    }
    // Also used without serve(), for a device that another process provides; PacketMode must then
    // already suit that station.
    void openPort(const QString& device) {
        m_port.setPortName(device);
        m_port.setSettings("9600,N,8,1");
        m_port.open();
        LinkPorts::installServer(&m_port);
    }
    // The serving thread uses the station too, hence the lock around the change.
    void inject(FaultKind kind, int atByte) {
        const std::lock_guard lock(m_line->stationMutex());
        m_station->inject({kind, atByte, 1, 0});
    }
    void queueRecord(const Bytes& record) {
        const std::lock_guard lock(m_line->stationMutex());
        m_station->queueRecord(record);
    }

    // Destruction runs in reverse order: the line goes before the station it was built on, and the
    // port goes last.
    DevicePort m_port;
    std::unique_ptr<sim::BaseStation> m_station;
    std::unique_ptr<sim::PtyStation> m_line;
};

sim::StationOptions byteStation() {
    sim::StationOptions options;
    options.packetProtocol = false;
    return options;
}

} // namespace

TEST_F(PtyLink, BothFramingsExchangeCommandsWithData) {
    for (const bool packet : {true, false}) {
        SCOPED_TRACE(packet ? "packet" : "byte");
        // On the second pass the port is still open on the first pass's line; it must be closed
        // before it is given the new device.
        m_port.close();
        serve(packet ? sim::StationOptions{} : byteStation());
        const CommandReply reset = ExecuteServerCommand({3});
        EXPECT_EQ(reset.responseCode, 7);
        queueRecord({16, 65, 3, 200});
        const CommandReply record = ExecuteServerCommand({4});
        EXPECT_EQ(record.responseCode, 68);
        EXPECT_EQ(record.data, (Bytes{16, 65, 3, 200}));
        EXPECT_FALSE(record.error);
    }
}

TEST_F(PtyLink, ALostByteIsRecoveredOnTheLine) {
    serve({});
    // The recovery has to happen inside the single ExecuteServerCommand call: the caller sees an
    // ordinary reply and the link is not left in byte log mode.
    inject(FaultKind::DropByte, 2);
    const CommandReply reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.responseCode, 67);
    EXPECT_FALSE(reply.error);
    EXPECT_FALSE(StationLink.ByteLogMode);
}

TEST_F(PtyLink, ALineThatGoesAwayMakesThePortDead) {
    serve({});
    // The loss must show both in the reply and on the port itself.
    inject(FaultKind::PortGone, 1);
    const CommandReply reply = ExecuteServerCommand({3});
    EXPECT_EQ(reply.responseCode, kPacketProtocolFailure);
    EXPECT_TRUE(reply.error);
    EXPECT_TRUE(reply.portDead);
    EXPECT_TRUE(m_port.isDead());
}

TEST_F(PtyLink, TheExecutableServesItsOptions) {
    QProcess simulator;
    // The commands below must succeed despite the checksum fault requested here.
    simulator.start(QCoreApplication::applicationDirPath() + "/tm-basesim",
                    {"--protocol", "byte", "--firmware", "c1.0", "--record", "17,1,2", "--fault",
                     "checksum@1"});
    ASSERT_TRUE(simulator.waitForStarted(kWaitMs));
    // One wait may deliver only part of the line, so it repeats until a whole line is there; on a
    // timeout or an early exit the loop ends and the device check below fails.
    while (!simulator.canReadLine() && simulator.waitForReadyRead(kWaitMs)) {
    }
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith("/dev/")) << device.toStdString();
    // PacketMode keeps its fresh value 0, the byte framing the simulator was started with.
    openPort(device);

    const CommandReply firmware = ExecuteServerCommand({0});
    EXPECT_EQ(firmware.responseCode, 65);
    EXPECT_THAT(firmware.data, testing::ElementsAre(0x60)); // "c1.0", no build or protocol level
    const CommandReply record = ExecuteServerCommand({4});
    EXPECT_EQ(record.data, (Bytes{17, 1, 2}));

    simulator.closeWriteChannel(); // the end of its input ends the simulator
    EXPECT_TRUE(simulator.waitForFinished(kWaitMs));
    EXPECT_EQ(simulator.exitCode(), 0);
}
