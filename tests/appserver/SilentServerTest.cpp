#include "PublicationFixture.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/AppWire.h"
#include "common/MainWindowStatus.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "session/intake/IntakeFixture.h"
#include "session/intake/ReadPass.h"
#include "support/MainWindowStandIn.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>

namespace tally {
namespace {

using tmtest::CertificateFiles;
using tmtest::MainWindowStandIn;
using tmtest::MakeCertificates;
using tmtest::ScopedEnvironment;
using tmtest::SessionBuilder;
using tmtest::tempRoot;

// What the window saw while the upload queue sent.
struct WhileSending {
    qint64 tookMs = 0;
    int ticks = 0;           // the window's ticks (a read pass each) while the queue sent
    qint64 longestGapMs = 0; // the window's longest pause meanwhile
    int stored = 0;          // results stored when the queue was done
    bool pending = false;    // the entry still queued
};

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
    WhileSending sendWhileTheWindowTicks();

    CertificateFiles certificates = MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    ScopedEnvironment trust{"TALLYMAKER_EXTRA_CA", certificates.authority};
    sim::AppServerStandIn server{certificates.certificate, certificates.key};
    std::unique_ptr<sim::BaseStation> station;
    std::unique_ptr<sim::StationPort> port;
    MainWindowStandIn main;
};

// Queues a player for the session and lets the queue send it while the main loop's tick (a read
// pass every time) runs every 20 ms.
WhileSending SilentServer::sendWhileTheWindowTicks() {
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

    WhileSending seen;
    bool sending = false;
    QTimer window;
    window.setInterval(20);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (sending)
            ++seen.ticks;
        bool finished = false;
        // A pass at a time until the queue is read.
        while (ReadServerData(finished)) {
        }
    });
    window.start();
    // The window's pauses are timed by a timer of their own: the tick above waits for the disk
    // while it stores the results, and a timer never fires again inside its own handler, so its
    // gaps would count a slow disk's sync as the window held.
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setInterval(20);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (sending)
            seen.longestGapMs = std::max(seen.longestGapMs, sinceTick.restart());
    });
    heartbeat.start();
    bool done = false;
    QTimer::singleShot(0, [&] {
        QElapsedTimer took;
        took.start();
        sinceTick.start();
        sending = true;
        queue.InitiateProcess(false);
        sending = false;
        seen.longestGapMs = std::max(seen.longestGapMs, sinceTick.elapsed());
        seen.tookMs = took.elapsed();
        seen.stored = results();
        seen.pending = queue.QueuePending();
        done = true;
    });
    const bool over = tmtest::EventsUntil([&] { return done; });
    window.stop();
    heartbeat.stop();
    EXPECT_TRUE(over);
    return seen;
}

// While the server keeps a send waiting, the window's timers fire and the read pass stores what
// the base station holds; the entry stays queued when the call fails at its time-out.
TEST_F(SilentServer, TheWindowAndTheReadPassGoOnWhileTheServerIsSilent) {
    server.script("InitializeSession", sim::ScriptedReply::of(sim::ScriptedReply::Kind::Silent));
    const WhileSending seen = sendWhileTheWindowTicks();
    EXPECT_GE(seen.tookMs, 2500); // the time-out of 3 s
    EXPECT_GE(seen.ticks, 20);
    EXPECT_EQ(seen.stored, 3);
    EXPECT_TRUE(station->records().empty());
    EXPECT_TRUE(seen.pending);
}

// An answer far larger than any reply, though within what a message between the program and
// `applink` may hold, is refused as too large before it reaches the window: the polling never
// pauses for it, and the entry stays queued.
TEST_F(SilentServer, ABigAnswerNeverHoldsThePolling) {
    // Taking in 60 MB with the sanitizers on a loaded machine can take minutes: the call must
    // not meet its time-out first (the longest the setting takes).
    SettingsStore::save(kSettingsApp, "App", "TimeOut", "300");
    server.script("InitializeSession",
                  {sim::ScriptedReply::Kind::Accept, {}, QString(60 << 20, 'x'), 0});
    const WhileSending seen = sendWhileTheWindowTicks();
    // What taking such an answer in the window would hold it, on this machine under its
    // present load: a pause of half of that is the answer reaching the window. A loaded machine
    // pauses the ticks now and then by itself, so nothing under 1 s counts.
    const QByteArray answer = FrameMessage(
        {{"Ok", true}, {"ReplyText", QString(60 << 20, 'x')}});
    QElapsedTimer taking;
    taking.start();
    MessageReader reader;
    reader.append(answer);
    EXPECT_TRUE(reader.next().has_value());
    const qint64 takingMs = taking.elapsed();
    EXPECT_LT(seen.longestGapMs, std::max<qint64>(1000, takingMs / 2)) << takingMs;
    EXPECT_EQ(seen.stored, 3);
    EXPECT_TRUE(seen.pending);
    const QString errors = tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
    EXPECT_TRUE(errors.contains(QString("Error number= %1").arg(AppCallError::ReplyTooLarge)))
        << errors.toStdString();
}

} // namespace
} // namespace tally
