#include "PublicationFixture.h"
#include "appserver/AppItemCollections.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tally {
namespace {

using sim::ScriptedReply;
using tmtest::PublicationTest;

// One item per collection gives colplayers.count=1 in the log, so entries built from it differ
// only by the GUID they are queued under.
AppItemList onePlayer() {
    AppItemList players{AppItem(AppItemKind::Player)};
    players[0].set("PlayerNo", "101");
    return players;
}

// The connection check goes out even with nothing queued; a log line is written per entry tried,
// so here there is none.
TEST_F(PublicationTest, EmptyQueuesConnectAndLogNothing) {
    EXPECT_FALSE(queue->QueuePending());
    queue->InitiateProcess(false);
    EXPECT_EQ(operations(), QStringList({"IsSessionAlive"}));
    EXPECT_TRUE(appLog().isEmpty());
}

TEST_F(PublicationTest, ARefusedEntryStaysAtTheHeadAndCountsItsAttempts) {
    for (const QString guid : {"{A}", "{B}", "{C}"})
        queue->AddPlayerCollectionToQueue(onePlayer(), guid);
    // Replies are used up in order: the empty one accepts {A}, the next refuses {B}. With none
    // left, the second pass succeeds.
    m_server.scriptNext("InitializeSession", {{}, ScriptedReply::refuse({"busy"})});
    queue->InitiateProcess(false);
    queue->InitiateProcess(false);
    // The refusal of {B} ends the first pass, so {C} is first tried in the second, still at
    // attempt=1. Positions count against the queue as the pass found it: {B} is 2/3 while {A} has
    // just gone, then 1/2.
    EXPECT_EQ(appLog(), QStringList({"Players uploaded; GUID={A}; colplayers.count=1; queue=1/3; "
                                     "attempt=1; success=True",
                                     "Players uploaded; GUID={B}; colplayers.count=1; queue=2/3; "
                                     "attempt=1; success=False",
                                     "Players uploaded; GUID={B}; colplayers.count=1; queue=1/2; "
                                     "attempt=2; success=True",
                                     "Players uploaded; GUID={C}; colplayers.count=1; queue=2/2; "
                                     "attempt=1; success=True"}));
    EXPECT_FALSE(queue->QueuePending());
}

TEST_F(PublicationTest, ARefusedScoresEntryHoldsBackNoOtherQueue) {
    const int id = addResult({});
    queue->AddScoreCollectionToQueue({QString::number(id)}, "{G1}");
    queue->AddHandrecordCollectionToQueue({AppItem(AppItemKind::HandRecord)}, "{G1}");
    queue->AddBoardAnalysisCollectionToQueue({AppItem(AppItemKind::BoardAnalysis)}, "{G1}");
    queue->AddTDCallCollectionToQueue({AppItem(AppItemKind::TdCall)}, "{G1}");
    // Unlike scriptNext, this reply holds until it is scripted again, which the test does before
    // its second pass.
    m_server.script("UpdateBoardResults", ScriptedReply::refuse({"later"}));
    queue->InitiateProcess(false);
    // Hand records and analysis both travel as InitializeSession, hence the two in a row after the
    // refused scores.
    EXPECT_EQ(operations(),
              QStringList({"IsSessionAlive", "UpdateBoardResults", "InitializeSession",
                           "InitializeSession", "UpdateTdCalls"}));
    EXPECT_TRUE(queue->QueuePending());

    m_server.script("UpdateBoardResults", {});
    queue->InitiateProcess(false);
    // The count is not the number of ids queued: one id gives 2 here.
    EXPECT_TRUE(appLog().contains("Board results uploaded; GUID={G1}; colboardresults.count=2; "
                                  "queue=1/1; attempt=2; success=True"));
    EXPECT_FALSE(queue->QueuePending());
}

TEST_F(PublicationTest, AFailedConnectionChangesNoEntryAndNoCounter) {
    queue->AddPlayerCollectionToQueue(onePlayer(), "{A}");
    m_server.scriptNext("IsSessionAlive", {ScriptedReply::refuse({"closed"})});
    queue->InitiateProcess(false);
    EXPECT_EQ(operations(), QStringList({"IsSessionAlive"}));
    EXPECT_TRUE(queue->QueuePending());
    queue->InitiateProcess(false);
    // Still attempt=1 after two passes: the one refused at the connection check never reached the
    // entry.
    EXPECT_EQ(appLog(), QStringList({"Players uploaded; GUID={A}; colplayers.count=1; queue=1/1; "
                                     "attempt=1; success=True"}));
}

// The server goes away and comes back on the same address; each call starts its own `applink`.
TEST_F(PublicationTest, EntriesWaitForAServerThatComesBack) {
    auto server =
        std::make_unique<sim::AppServerStandIn>(m_certificates.certificate, m_certificates.key);
    const quint16 port = server->port();
    endPoint = server->endPoint();
    server.reset();
    queue->AddPlayerCollectionToQueue(onePlayer(), "{A}");
    queue->AddPlayerCollectionToQueue(onePlayer(), "{B}");
    queue->InitiateProcess(false);
    EXPECT_TRUE(queue->QueuePending());
    EXPECT_TRUE(appLog().isEmpty());

    server = std::make_unique<sim::AppServerStandIn>(m_certificates.certificate, m_certificates.key,
                                                     port);
    queue->InitiateProcess(false);
    QStringList guids;
    for (const auto& request : server->requests())
        if (request.operation == "InitializeSession")
            guids << QJsonDocument::fromJson(request.body)["SessionGUID"].toString();
    EXPECT_EQ(guids, QStringList({"{A}", "{B}"}));
    EXPECT_FALSE(queue->QueuePending());
}

// Results erased meanwhile leave nothing to send: the entry is done, not a block for ever.
TEST_F(PublicationTest, AScoresEntryWhoseRowsVanishedIsDropped) {
    // No result is stored yet, so this id matches no row when the queue runs.
    queue->AddScoreCollectionToQueue({"41"}, "{G1}");
    const int id = addResult({});
    queue->AddScoreCollectionToQueue({QString::number(id)}, "{G1}");
    queue->InitiateProcess(false);
    // success=False here does not end the pass as a server's refusal would: the second entry is
    // still sent, and neither remains.
    EXPECT_EQ(appLog(), QStringList({"Board results uploaded; GUID={G1}; colboardresults.count=0; "
                                     "queue=1/2; attempt=1; success=False",
                                     "Board results uploaded; GUID={G1}; colboardresults.count=2; "
                                     "queue=2/2; attempt=1; success=True"}));
    EXPECT_FALSE(queue->QueuePending());
}

// An analysis entry waits while its board gets a new deal: it goes as the board's analysis stands
// when it is sent, and not at all while the new deal has none, never as the deal before's.
TEST_F(PublicationTest, AnAnalysisEntryGoesAsTheBoardsAnalysisStandsWhenSent) {
    db::Database& db = OpenSession.SessionDatabase;
    queue->AddBoardAnalysisCollectionToQueue(GetBoardAnalysisCollection("{G1}", 1, 2), "{G1}");
    // The collection was filled before this delete, so sending its stored items would show up as
    // an InitializeSession below.
    db.execute(R"(DELETE FROM "HandEvaluation" WHERE "Section"=1 AND "Board"=2)");
    queue->InitiateProcess(false);
    EXPECT_EQ(operations(), QStringList({"IsSessionAlive"}));
    EXPECT_FALSE(queue->QueuePending());

    queue->AddBoardAnalysisCollectionToQueue(GetBoardAnalysisCollection("{G1}", 2, 1), "{G1}");
    // Changed after queueing: the 13 expected below can only come from reading the table again at
    // sending.
    db.execute(R"(UPDATE "HandEvaluation" SET "NorthSpades"=13 WHERE "Section"=2 AND "Board"=1)");
    queue->InitiateProcess(false);
    const QJsonArray sent =
        QJsonDocument::fromJson(lastBody().toUtf8())["BoardAnalysis"].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["SectionNo"].toString(), "2");
    EXPECT_EQ(sent[0]["NorthSpades"].toString(), "13");
    EXPECT_FALSE(queue->QueuePending());
}

} // namespace
} // namespace tally
