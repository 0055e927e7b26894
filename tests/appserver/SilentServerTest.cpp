#include "PublicationFixture.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/MainWindowStatus.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "session/intake/IntakeFixture.h"
#include "session/intake/ReadPass.h"
#include "support/MainWindowStandIn.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tally {
namespace {

using tmtest::CertificateFiles;
using tmtest::MainWindowStandIn;
using tmtest::MakeCertificates;
using tmtest::ScopedEnvironment;
using tmtest::SessionBuilder;
using tmtest::tempRoot;

// Section A of five tables with the base station in-process holding three results of table 5,
// round 2 (packet protocol), and the app-server stand-in.
class SilentServer : public tmtest::Intake {
protected:
    SilentServer() {
        db::Database& db = openSession(SessionBuilder().mitchell(5).intermediateData());
        AddDatabaseProperty(db, "SessionStatus", 3, 0);
        sim::StationOptions options;
        options.packetProtocol = true;
        options.firmware = "1.2.7";
        station = std::make_unique<sim::BaseStation>(options);
        port = std::make_unique<sim::StationPort>(*station);
        port->open();
        LinkPorts::installServer(port.get());
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = options.firmware;
        for (uint8_t board = 1; board <= 3; ++board)
            station->queueRecord({5, 0x30, 0, 2, board, 5, 12, 16, 0, 28, 16, 64 + 37});
        SettingsStore::save(kSettingsApp, "App", "TimeOut", "3");
    }
    ~SilentServer() override { LinkPorts::installServer(nullptr); }

    static int results() { return sqlite("SELECT COUNT(*) FROM ReceivedData").toInt(); }

    CertificateFiles certificates = MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    ScopedEnvironment trust{"TALLYMAKER_EXTRA_CA", certificates.authority};
    sim::AppServerStandIn server{certificates.certificate, certificates.key};
    std::unique_ptr<sim::BaseStation> station;
    std::unique_ptr<sim::StationPort> port;
    MainWindowStandIn main;
};

// While the server keeps a send waiting, the window's timers fire and the read pass stores what
// the base station holds; the entry stays queued when the call fails at its time-out.
TEST_F(SilentServer, TheWindowAndTheReadPassGoOnWhileTheServerIsSilent) {
    server.script("InitializeSession", sim::ScriptedReply::of(sim::ScriptedReply::Kind::Silent));
    basAppServerCommunicator communicator(
        {QCoreApplication::applicationDirPath() + "/applink", std::chrono::seconds(5)});
    tmtest::RecordingStatus status(communicator, [] { return int16_t(0); });
    AppSessionUpload deals(communicator, status, [] { return int16_t(0); });
    BoardResultsUpload uploads(communicator, status);
    cAppUploadQueue queue(communicator, deals, uploads, [&] {
        QString reply, error;
        return communicator.InitializeCommunication("4711", "pw", server.endPoint(), false, reply,
                                                    error);
    });
    AppItemList players{AppItem(AppItemKind::Player)};
    players[0].set("PlayerNo", "101");
    queue.AddPlayerCollectionToQueue(players, "{G1}");

    int ticks = 0;
    QTimer window; // the main loop's tick: a read pass every time
    window.setInterval(20);
    QObject::connect(&window, &QTimer::timeout, [&] {
        ++ticks;
        bool finished = false;
        ReadServerData(finished);
    });
    window.start();
    bool done = false;
    int ticksWhileWaiting = 0;
    int storedWhileWaiting = 0;
    QElapsedTimer waited;
    QTimer::singleShot(0, [&] {
        waited.start();
        queue.InitiateProcess(false);
        ticksWhileWaiting = ticks;
        storedWhileWaiting = results();
        done = true;
    });
    const bool over = tmtest::EventsUntil([&] { return done; });
    window.stop();
    ASSERT_TRUE(over);
    EXPECT_GE(waited.elapsed(), 2500); // the time-out of 3 s
    EXPECT_GE(ticksWhileWaiting, 20);
    EXPECT_EQ(storedWhileWaiting, 3);
    EXPECT_TRUE(station->records().empty());
    EXPECT_TRUE(queue.QueuePending());
}

} // namespace
} // namespace tally
