// The app publication through the open session's upload queue: the queue lives from the open
// of a session database to its close; new sessions, players and queued entries reach the app
// server.

#include "appserver/QueuedAppPublication.h"

#include "ProgramAppServerFixture.h"
#include "appserver/AppUploadStore.h"
#include "appserver/frmAppUploadStatus.h"
#include "support/MainWindowStandIn.h"
#include "support/TestHarness.h"

#include <QPlainTextEdit>

#include <QTimer>
#include <gtest/gtest.h>

using namespace tally;
using namespace tmtest;

TEST(QueuedAppPublication, TheQueueLivesFromOpenToCloseAndTakesTheReadPassResults) {
    QueuedAppPublication publication;
    AppItemForwarder& readPassQueue = publication;
    readPassQueue.addScoreCollectionToQueue({"1"}, "{G}"); // no session: nowhere to go
    EXPECT_FALSE(publication.queuePending());

    publication.createUploadQueue();
    readPassQueue.addScoreCollectionToQueue({"1"}, "{G}");
    EXPECT_TRUE(publication.queuePending());

    publication.releaseUploadQueue();
    EXPECT_FALSE(publication.queuePending());
    EXPECT_EQ(publication.queue(), nullptr);
}

namespace {

using QueuedAppPublicationOnServer = ProgramAppServerTest;

TEST_F(QueuedAppPublicationOnServer, ANewSessionStartsOnTheAppServerWithAllItsParts) {
    QueuedAppPublication publication;
    publication.showUploadStatusWindow(nullptr);
    ASSERT_TRUE(publication.initializeCommunication(true));
    publication.uploadNewSessions();
    publication.closeUploadStatusWindowLater();

    EXPECT_EQ(createdSessions(), (QStringList{"{G1}", "{G2}"}));
    for (const char* list : {"Sections", "Players", "Movement", "HandRecords", "BoardAnalysis"})
        EXPECT_FALSE(m_server.session("{G1}").value(list).toArray().isEmpty()) << list;
    frmAppUploadStatus* window = frmAppUploadStatus::loaded();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Timer1()->isActive());
    publication.closeUploadStatusWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr);
}

// A log-on the server refuses at start-up is seen: the status window, above the main window,
// says so and stays until the director closes it, and no session is created.
TEST_F(QueuedAppPublicationOnServer, ARefusedLogOnAtStartUpStaysInSight) {
    MainWindowStandIn mainWindow;
    mainWindow.show();
    m_server.script("IsSessionAlive", sim::ScriptedReply::refuse({"Unknown club"}));
    QueuedAppPublication publication;
    publication.showUploadStatusWindow(&mainWindow);
    EXPECT_FALSE(publication.initializeCommunication(true));
    publication.closeUploadStatusWindowLater();

    EXPECT_TRUE(createdSessions().isEmpty());
    frmAppUploadStatus* window = frmAppUploadStatus::loaded();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &mainWindow);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Timer1()->isActive());
    EXPECT_TRUE(window->txtStatus()->toPlainText().contains("Unknown club"))
        << window->txtStatus()->toPlainText().toStdString();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmAppUploadStatus::loaded(), nullptr);
}

TEST_F(QueuedAppPublicationOnServer, PlayersGoToTheirAppSessionBySectionOrByTable) {
    QueuedAppPublication publication;
    const auto lines = [] {
        QStringList players;
        for (const QString& line : log("AppLog.log").split('\n', Qt::SkipEmptyParts))
            if (line.contains("Players uploaded"))
                players << line.mid(line.indexOf("Players uploaded")).trimmed();
        return players;
    };
    publication.uploadPlayers({{"{G1}", 1, 0}}, "scoring program");
    publication.uploadPlayers({{"{G1}", 1, 2}}, "manual entry");
    ASSERT_TRUE(EventsUntil([&] { return lines().size() == 2; }));
    const qsizetype section = GetPlayerCollection("{G1}", 1, 0).size();
    const qsizetype table = GetPlayerCollection("{G1}", 1, 2).size();
    EXPECT_GT(table, 0);
    EXPECT_LT(table, section);
    EXPECT_EQ(lines(), QStringList({QString("Players uploaded (scoring program); GUID={G1}; "
                                            "colplayers.count=%1; success=True")
                                        .arg(section),
                                    QString("Players uploaded (manual entry); GUID={G1}; "
                                            "colplayers.count=%1; success=True")
                                        .arg(table)}));
    EXPECT_EQ(requests().join(' '), "InitializeSession(Players) InitializeSession(Players)");

    m_server.script("InitializeSession", sim::ScriptedReply::refuse({"closed"}));
    publication.uploadPlayers({{"{G1}", 1, 0}}, "scoring program");
    ASSERT_TRUE(EventsUntil([&] { return lines().size() == 3; }));
    EXPECT_TRUE(lines().last().endsWith("success=False"));
}

// The session closed and opened again while a send of its queue waits for the server: the
// reopened queue holds the same stored entry, which goes to the server once; the answer to the
// first queue's send leaves it done for the reopened queue too.
TEST_F(QueuedAppPublicationOnServer, AnEntryWhoseSendWaitsGoesOnceAcrossACloseAndReopen) {
    m_server.script("InitializeSession", sim::ScriptedReply::heldBack());
    QueuedAppPublication publication;
    publication.createUploadQueue();
    AppItemList players{AppItem(AppItemKind::Player)};
    players[0].set("PlayerNo", "101");
    publication.queue()->AddPlayerCollectionToQueue(players, "{G1}");
    publication.initiateQueue(false);
    const auto sends = [this] {
        int n = 0;
        for (const auto& request : m_server.requests())
            n += request.operation == "InitializeSession" ? 1 : 0;
        return n;
    };
    // The close and the open come while the server holds the send's answer (from the window,
    // whose events go on); the answer goes after them.
    bool reopened = false;
    QTimer window;
    window.setInterval(5);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (!reopened && sends() == 0 && !publication.queue()->running())
            publication.initiateQueue(false); // as the loop does when a try failed
        if (reopened || sends() != 1)
            return;
        publication.releaseUploadQueue();
        publication.createUploadQueue();
        reopened = true;
        EXPECT_TRUE(publication.queue()->QueuePending());
        m_server.release();
    });
    window.start();
    ASSERT_TRUE(EventsUntil([&] { return reopened; }));
    ASSERT_TRUE(EventsUntil(
        [&] { return !publication.queue()->QueuePending() && !publication.queue()->running(); }));
    EXPECT_EQ(sends(), 1);
    EXPECT_TRUE(OpenSessionUploadStore()->pending([](qint64, const TmError&) {}).empty());
    EXPECT_EQ(m_server.session("{G1}").value("Players").toArray().size(), 1);
}

} // namespace
