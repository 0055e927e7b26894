// What the tables enter besides results (a player number, a deal, a director call) reaches the
// app server through the read pass and the program's app publication: at the end of the pass,
// and after a pass killed before its end, when the session is opened again.

#include "AppServerFixture.h"
#include "appserver/AppUploadStore.h"
#include "appserver/PassUploads.h"
#include "appserver/QueuedAppPublication.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "handrecords/DealAnalysis.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "session/intake/DeadLetters.h"
#include "session/intake/IntakeFixture.h"
#include "session/intake/IntakeNeighbours.h"
#include "session/intake/ReadPass.h"
#include "support/AppServerSettings.h"
#include "support/MainWindowStandIn.h"
#include "support/StationProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

namespace tally {
namespace {

using tmtest::CertificateFiles;
using tmtest::MakeCertificates;
using tmtest::ScopedEnvironment;
using tmtest::SessionBuilder;
using tmtest::StationProcess;
using tmtest::tempRoot;

// Only what a test that went wrong waits at most: a loaded machine takes minutes over a runner.
constexpr int kWaitMs = 300000;

// Packet-protocol records of section A (link byte 0), of app session 1: table 5 calls
// the director in round 3; South of table 5 enters player number 1234; board 2 of group 1 is
// entered at a table (every byte 0x1B: North all spades, East all hearts, South all diamonds,
// West all clubs).
const std::vector<Bytes> kRecords = {
    {5, 0x00, 0, 3},
    {5, 0x60, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0},
    {2, 1, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B},
};

// The deal analysed as the program does, with the solver; nothing sent back to the station.
class AnalysingHandRecords final : public HandRecordServices {
public:
    void evaluate(SectionId section, int16_t board) override { HandEval(section.value, board); }
    void send(SectionId, QString&, int16_t, int16_t) override {}
};

class PassItems : public tmtest::Intake {
protected:
    PassItems() {
        openSession(SessionBuilder().mitchell(5).mitchell(3));
        // Section B is a second app session of its own.
        sqlite(R"(INSERT INTO "Session" ("ID", "GUID", "ShowInApp")
                  SELECT 2, 'B' || "GUID", -1 FROM "Session" WHERE "ID"=1;
                  UPDATE "Section" SET "Session"=2 WHERE "ID"=2;
                  UPDATE "Session" SET "ShowInApp"=-1 WHERE "ID"=1;
                  UPDATE "Tables" SET "Group"=1)");
        guid = sqlite(R"(SELECT "GUID" FROM "Session" WHERE "ID"=1)");
        tmtest::PublishToStandIn(server);
        LoadSectionTable();
        tmtest::testClock().set(QDateTime(QDate(2026, 12, 5), QTime(20, 15, 30)));
    }

    // The body of every request of the operation since `from`, in the order received.
    std::vector<QJsonObject> bodies(const QString& operation) const {
        std::vector<QJsonObject> found;
        const std::vector<sim::ReceivedRequest> requests = server.requests();
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].operation == operation)
                found.push_back(QJsonDocument::fromJson(requests[i].body).object());
        return found;
    }
    // The InitializeSession requests that carried the list, each as that list.
    std::vector<QJsonArray> initialized(const QString& list) const {
        std::vector<QJsonArray> found;
        for (const QJsonObject& body : bodies("InitializeSession"))
            if (!body.value(list).toArray().isEmpty())
                found.push_back(body.value(list).toArray());
        return found;
    }
    // The player, the deal and the call, each in one request of its own, once.
    void expectTheThreeSentOnce(bool withAnalysis) const {
        const std::vector<QJsonArray> players = initialized("Players");
        ASSERT_EQ(players.size(), 1u);
        ASSERT_EQ(players[0].size(), 1);
        const QJsonObject player = players[0][0].toObject();
        EXPECT_EQ(player["PlayerNo"].toString(), "1234");
        EXPECT_EQ(player["SectionNo"].toString(), "1");
        EXPECT_EQ(player["PlayerInPair"].toString(), "2"); // South
        EXPECT_EQ(player["SessionGUID"].toString(), guid);

        const std::vector<QJsonArray> deals = initialized("HandRecords");
        ASSERT_EQ(deals.size(), 1u);
        ASSERT_EQ(deals[0].size(), 1);
        EXPECT_EQ(deals[0][0]["BoardNo"].toString(), "2");
        EXPECT_EQ(deals[0][0]["NorthSpadesHolding"].toString(), "AKQJT98765432");

        const std::vector<QJsonArray> analyses = initialized("BoardAnalysis");
        if (withAnalysis) {
            ASSERT_EQ(analyses.size(), 1u);
            // North holds all the spades: thirteen tricks in spades.
            EXPECT_EQ(analyses[0][0]["BoardNo"].toString(), "2");
            EXPECT_EQ(analyses[0][0]["NorthSpades"].toString(), "13");
        } else {
            EXPECT_TRUE(analyses.empty());
        }

        // The director is everybody's: the call of section A goes to both app sessions.
        const std::vector<QJsonObject> calls = bodies("UpdateTdCalls");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0]["SessionGUID"].toString(), guid);
        EXPECT_EQ(calls[1]["SessionGUID"].toString(), "B" + guid);
        for (const QJsonObject& call : calls) {
            const QJsonArray items = call["TdCalls"].toArray();
            ASSERT_EQ(items.size(), 1);
            EXPECT_EQ(items[0]["SectionNo"].toString(), "1");
            EXPECT_EQ(items[0]["TableNo"].toString(), "5");
            EXPECT_EQ(items[0]["RoundNo"].toString(), "3");
            EXPECT_EQ(items[0]["CallTime"].toString().size(), 8); // hh:mm:ss
        }
    }

    // The station of this process, holding the records, for the passes of this process.
    struct Station {
        explicit Station(const std::vector<Bytes>& records) : station(options()), port(station) {
            port.open();
            LinkPorts::installServer(&port);
            StationLink.PacketMode = 1;
            StationLink.ServerFirmwareText = options().firmware;
            for (const Bytes& record : records)
                station.queueRecord(record);
        }
        ~Station() { LinkPorts::installServer(nullptr); }
        static sim::StationOptions options() {
            sim::StationOptions options;
            options.packetProtocol = true;
            options.firmware = "1.2.7";
            return options;
        }
        sim::BaseStation station;
        sim::StationPort port;
    };

    // Until the publication's queue is worked off.
    static bool sent(QueuedAppPublication& publication) {
        return tmtest::EventsUntil(
            [&] { return !publication.queuePending() && !publication.queue()->running(); });
    }

    // The session file opened by the program's own app publication, as the program opens a
    // session: what waits for it goes to the server. Closed again after.
    void openAndSend(const QString& file) {
        OpenSession.SessionDatabase = db::Database::open(file);
        LoadSectionTable();
        QueuedAppPublication publication;
        publication.createUploadQueue();
        EXPECT_TRUE(sent(publication));
        publication.releaseUploadQueue();
        OpenSession.SessionDatabase.close();
    }

    // The records' copies the upload store keeps, read by the sqlite3 program.
    static QString keptRecords() {
        QProcess sqlite;
        sqlite.start("sqlite3",
                     {AppUploadStore::defaultPath(),
                      R"(SELECT group_concat("ID", ',') FROM "AppCollectedItems" ORDER BY "ID")"});
        if (!sqlite.waitForFinished(kWaitMs) || sqlite.exitCode() != 0)
            ADD_FAILURE() << sqlite.readAllStandardError().toStdString();
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    static QString errorLog() { return tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log"); }

    // A director call of section A, as a pass collects it.
    static PassAppItems call(const QString& time) {
        AppItem item(AppItemKind::TdCall);
        item.set("SectionNo", "1");
        item.set("TableNo", "5");
        item.set("RoundNo", "3");
        item.set("CallTime", time);
        PassAppItems items;
        items.PassDirectorCalls << item;
        return items;
    }
    // A player of app session 1, as a pass collects it.
    PassAppItems player(const QString& number) const {
        AppItem item(AppItemKind::Player);
        item.set("SectionNo", "1");
        item.set("PairNo", "5");
        item.set("PlayerInPair", "2");
        item.set("PairSide", "NS");
        item.set("PlayerNo", number);
        item.set("PlayerName", "Player " + number);
        item.set("SessionGUID", guid);
        PassAppItems items;
        items.PassPlayers << item;
        return items;
    }
    // A file of the records for tm-basesim, one a line.
    static QString recordsFile(const std::vector<Bytes>& records) {
        QStringList lines;
        for (const Bytes& record : records) {
            QStringList bytes;
            for (const uint8_t byte : record)
                bytes << QString::number(byte);
            lines << bytes.join(',');
        }
        const QString file = tempRoot() + "/records.txt";
        tmtest::writeTextFile(file, lines.join('\n').toLatin1());
        return file;
    }
    // A case of a table starts afresh: the session file as `pristine` holds it, no upload
    // store, and only the requests from here on looked at.
    void restore(const QString& session, const QString& pristine) {
        from = server.requests().size();
        QFile::remove(AppUploadStore::defaultPath());
        QFile::remove(session);
        ASSERT_TRUE(QFile::copy(pristine, session));
    }
    // tm-readpass-runner with those arguments, run to its end, which is its kill when `killed`
    // and else a clean exit; what it printed.
    static QByteArray runPass(const QStringList& arguments, bool killed) {
        QProcess pass;
        pass.start(bin() + "/tm-readpass-runner", arguments);
        EXPECT_TRUE(pass.waitForFinished(kWaitMs));
        if (killed)
            EXPECT_EQ(pass.exitStatus(), QProcess::CrashExit)
                << pass.readAllStandardError().toStdString();
        else
            EXPECT_EQ(pass.exitCode(), 0) << pass.readAllStandardError().toStdString();
        return pass.readAllStandardOutput();
    }
    // The session opened again, twice, by the program's upload queue in a process of its own:
    // nothing is left waiting either time.
    static void openTwice(const QString& session) {
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE(open);
            QProcess again;
            again.start(bin() + "/tm-appqueue-runner", {session});
            ASSERT_TRUE(again.waitForFinished(kWaitMs));
            EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
            EXPECT_EQ(again.readAllStandardOutput(), "pending 0\n");
        }
    }
    static QString bin() { return QCoreApplication::applicationDirPath(); }

    CertificateFiles certificates = MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    ScopedEnvironment trust{"TALLYMAKER_EXTRA_CA", certificates.authority};
    sim::AppServerStandIn server{certificates.certificate, certificates.key};
    tmtest::ProvisioningServicesInstalled provisioning; // the section table's app flags
    QString guid;
    size_t from = 0; // the first request a check looks at
};

TEST_F(PassItems, OnePassSendsThePlayerTheDealItsAnalysisTheCallAndTheResultOnce) {
    sim::StationOptions options;
    options.packetProtocol = true;
    options.firmware = "1.2.7";
    sim::BaseStation station(options);
    sim::StationPort port(station);
    port.open();
    LinkPorts::installServer(&port);
    const auto uninstall = qScopeGuard([] { LinkPorts::installServer(nullptr); });
    StationLink.PacketMode = 1;
    StationLink.ServerFirmwareText = options.firmware;
    for (const Bytes& record : kRecords)
        station.queueRecord(record);
    // And a result of table 5 in round 1, on its first board.
    const QStringList round = sqlite(R"(SELECT "NSPair", "EWPair", "LowBoard" FROM "RoundData"
                                        WHERE "Section"=1 AND "Table"=5 AND "Round"=1)")
                                  .split('|');
    ASSERT_EQ(round.size(), 3);
    station.queueRecord({5, 48, 0, 1, uint8_t(round[2].toInt()), uint8_t(round[0].toInt()),
                         uint8_t(round[1].toInt()), 0, 0, 28, 16, 101});
    RunningSession.RankingsDirty = false;
    AnalysingHandRecords analysis;
    const HandRecordServices::ScopedInstall analysisInstalled(analysis);
    tmtest::MainWindowStandIn main;

    QueuedAppPublication publication;
    const AppItemForwarder::ScopedInstall forwarder(publication);
    publication.createUploadQueue();
    bool finished = false;
    // A pass at a time until the queue is read.
    while (ReadServerData(finished)) {
    }
    EXPECT_TRUE(station.records().empty());
    ASSERT_TRUE(tmtest::EventsUntil(
        [&] { return !publication.queuePending() && !publication.queue()->running(); }));
    expectTheThreeSentOnce(true);
    const std::vector<QJsonObject> results = bodies("UpdateBoardResults");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["SessionGUID"].toString(), guid);
    EXPECT_EQ(results[0]["Items"].toArray().size(), 2); // the NS and the EW pair's
    EXPECT_TRUE(RunningSession.RankingsDirty);
    // Nothing is left on the disk for the next open.
    publication.releaseUploadQueue();
    publication.createUploadQueue();
    EXPECT_FALSE(publication.queuePending());
    EXPECT_EQ(initialized("Players").size(), 1u);
}

// A pass killed before its end: after it acknowledged the three records; after it stored the
// player, or took the call, but before the base station heard so (a later pass then only
// acknowledges that record and reads the rest); as it was about to keep the player's items, or
// once it kept the call's or the deal's, before it stored the record (a later pass then reads
// it again, and takes a call of a later time); or after the call's or the deal's commit, before
// its kept items were confirmed. The program's next open sends what they collected, once; another
// open sends nothing more.
TEST_F(PassItems, APassKilledBeforeItsEndSendsItsItemsAtTheNextOpen) {
    const struct {
        const char* name;
        QStringList kill;
        bool finishingPass;
    } cases[] = {
        {"after the third acknowledge", {"--kill-after-ack", "3"}, false},
        {"before the second acknowledge", {"--kill-before-ack", "2"}, true},
        {"before the call's acknowledge", {"--kill-before-ack", "1"}, true},
        {"as the player's items are kept", {"--kill-at-keep", "2"}, true},
        {"once the call's items are kept", {"--kill-after-keep", "1"}, true},
        {"once the deal's items are kept", {"--kill-after-keep", "3"}, true},
        {"as the call's kept items are confirmed", {"--kill-at-confirm", "1"}, true},
        {"as the deal's kept items are confirmed", {"--kill-at-confirm", "3"}, true},
    };
    const QString session = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();
    const QString pristine = tempRoot() + "/pristine.tsd";
    ASSERT_TRUE(QFile::copy(session, pristine));
    const QString records = recordsFile(kRecords);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore(session, pristine);
        const StationProcess station(records);
        ASSERT_FALSE(station.device.isEmpty());

        runPass(QStringList{session, station.device, "--app"} + c.kill, true);
        EXPECT_EQ(server.requests().size(), from);
        if (c.finishingPass)
            runPass({session, station.device, "--app"}, false);
        QProcess stored;
        stored.start("sqlite3", {session, R"(SELECT "Number" FROM "PlayerNumbers" WHERE "Table"=5;
                                            SELECT COUNT(*) FROM "HandRecord" WHERE "Board"=2)"});
        ASSERT_TRUE(stored.waitForFinished(kWaitMs));
        EXPECT_EQ(stored.readAllStandardOutput(), "1234\n1\n");

        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE(open);
            openAndSend(session);
        }
        // The runners analyse nothing: the deal goes without its analysis.
        expectTheThreeSentOnce(false);
        EXPECT_EQ(keptRecords(), "");
    }
}

// The analysis goes with every deal sent, whatever the setting that asks for the analysis of
// each new deal: a pass that holds nothing but the deal still sends both.
TEST_F(PassItems, ADealAloneGoesWithItsAnalysisWithTheAnalysisSettingOff) {
    ASSERT_FALSE(GetAnalyseNewHandrecord());
    AnalysingHandRecords analysis;
    const HandRecordServices::ScopedInstall analysisInstalled(analysis);
    tmtest::MainWindowStandIn main;
    QueuedAppPublication publication;
    const AppItemForwarder::ScopedInstall forwarder(publication);
    publication.createUploadQueue();
    {
        Station station({kRecords[2]});
        bool finished = false;
        // A pass at a time until the queue is read.
        while (ReadServerData(finished)) {
        }
        EXPECT_TRUE(station.station.records().empty());
    }
    ASSERT_TRUE(sent(publication));
    ASSERT_EQ(initialized("HandRecords").size(), 1u);
    const std::vector<QJsonArray> analyses = initialized("BoardAnalysis");
    ASSERT_EQ(analyses.size(), 1u);
    EXPECT_EQ(analyses[0][0]["BoardNo"].toString(), "2");
    EXPECT_EQ(analyses[0][0]["NorthSpades"].toString(), "13");
}

// What killed passes kept of their records, a few of them damaged (a board key whose section
// is outside 1 to 78 or no number, a copy that is no JSON): each damaged copy stays in the
// store with one error-log line at each open, whole (the player kept beside a damaged deal
// key is not sent), and every other record goes, once.
TEST_F(PassItems, ADamagedKeptRecordHoldsBackNoneOfTheOthers) {
    PassAppItems section0;
    section0.PassHandRecords << "0;1";
    PassAppItems section99;
    section99.PassBoardAnalyses << "99;1";
    PassAppItems noNumber;
    noNumber.PassHandRecords << "A;1";
    PassAppItems playerBesideADamagedKey = player("77");
    playerBesideADamagedKey.PassHandRecords << "0;2";
    const struct {
        const char* name;
        QByteArray copy;
    } damaged[] = {
        {"a deal of section 0", PassItemsToJson(section0)},
        {"an analysis of section 99", PassItemsToJson(section99)},
        {"a section that is no number", PassItemsToJson(noNumber)},
        {"a player beside a damaged deal key", PassItemsToJson(playerBesideADamagedKey)},
        {"no JSON", "{\"Players\":"},
    };
    const QString session = OpenSession.SessionDatabase.name();
    QStringList damagedIds;
    {
        QueuedAppPublication publication;
        publication.createUploadQueue();
        cAppUploadQueue& queue = *publication.queue();
        ASSERT_TRUE(queue.KeepCollected(PassItemsToJson(call("21:04:05"))));
        for (const auto& c : damaged) {
            const std::optional<qint64> id = queue.KeepCollected(c.copy);
            ASSERT_TRUE(id) << c.name;
            damagedIds << QString::number(*id);
        }
        ASSERT_TRUE(queue.KeepCollected(PassItemsToJson(player("1234"))));
        publication.releaseUploadQueue();
    }
    OpenSession.SessionDatabase.close();

    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        openAndSend(session);
        EXPECT_EQ(keptRecords(), damagedIds.join(','));
        for (int i = 0; i < damagedIds.size(); ++i)
            EXPECT_EQ(errorLog().count("collected ID=" + damagedIds[i] + " cannot be"), open)
                << damaged[i].name;
    }
    const std::vector<QJsonArray> players = initialized("Players");
    ASSERT_EQ(players.size(), 1u);
    ASSERT_EQ(players[0].size(), 1);
    EXPECT_EQ(players[0][0]["PlayerNo"].toString(), "1234");
    const std::vector<QJsonObject> calls = bodies("UpdateTdCalls");
    ASSERT_EQ(calls.size(), 2u); // one to each app session
    for (const QJsonObject& body : calls)
        EXPECT_EQ(body["TdCalls"].toArray().at(0)["CallTime"].toString(), "21:04:05");
    EXPECT_TRUE(initialized("HandRecords").empty());
    EXPECT_TRUE(initialized("BoardAnalysis").empty());
}

// What a killed pass kept belongs to its session: another session file opened meanwhile sends
// none of it and leaves it in the store; the session's own next open sends it.
TEST_F(PassItems, AKilledPassesKeptItemsWaitForTheirOwnSession) {
    const QString session = OpenSession.SessionDatabase.name();
    const QString other = tempRoot() + "/other.tsd";
    OpenSession.SessionDatabase.copyTo(other);
    {
        QueuedAppPublication publication;
        publication.createUploadQueue();
        ASSERT_TRUE(
            publication.keepCollected(call("21:04:05"), AppItemForwarder::RecordCommit::Done));
        publication.releaseUploadQueue();
    }
    OpenSession.SessionDatabase.close();
    {
        // Another session: the scoring program gives each its GUIDs of its own.
        QProcess sqlite;
        sqlite.start("sqlite3", {other, R"(UPDATE "Session" SET "GUID"='O' || "GUID")"});
        ASSERT_TRUE(sqlite.waitForFinished(kWaitMs));
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    }
    const QString kept = keptRecords();
    ASSERT_FALSE(kept.isEmpty());

    openAndSend(other);
    EXPECT_TRUE(bodies("UpdateTdCalls").empty());
    EXPECT_EQ(keptRecords(), kept);

    openAndSend(session);
    const std::vector<QJsonObject> calls = bodies("UpdateTdCalls");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["SessionGUID"].toString(), guid);
    EXPECT_EQ(calls[1]["SessionGUID"].toString(), "B" + guid);
    EXPECT_EQ(keptRecords(), "");
}

// A store that an earlier version left holds kept records without the mark of a commit awaited:
// they were kept as their records were stored, and the first open of the new version sends them.
TEST_F(PassItems, WhatAnEarlierVersionKeptIsSentAfterTheUpgrade) {
    {
        QueuedAppPublication publication;
        publication.createUploadQueue();
        ASSERT_TRUE(
            publication.keepCollected(call("21:04:05"), AppItemForwarder::RecordCommit::Done));
        publication.releaseUploadQueue();
    }
    QProcess sqlite;
    sqlite.start("sqlite3", {AppUploadStore::defaultPath(),
                             R"(ALTER TABLE "AppCollectedItems" DROP COLUMN "AwaitsCommit")"});
    ASSERT_TRUE(sqlite.waitForFinished(kWaitMs));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    const QString session = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();

    openAndSend(session);
    const std::vector<QJsonObject> calls = bodies("UpdateTdCalls");
    ASSERT_EQ(calls.size(), 2u); // one to each app session
    EXPECT_EQ(calls[0]["TdCalls"].toArray().at(0)["CallTime"].toString(), "21:04:05");
    EXPECT_EQ(keptRecords(), "");
}

// A player number whose storing fails after its items were kept (its pending marker refused),
// retried twice and then given up by the director, goes to the dead letters: what was kept of it
// is given up, and the next open sends no player.
TEST_F(PassItems, TheItemsOfARecordSentToTheDeadLettersAreNeverSent) {
    OpenSession.SessionDatabase.execute(
        R"(CREATE TABLE IF NOT EXISTS "MSysDbProperties" ("Name" VARCHAR(64) COLLATE NOCASE
           PRIMARY KEY, "Type" SMALLINT, "Value"))");
    // The file takes a player number of another seat first: the refusal of this one is then the
    // record's own, not a condition of the file that would keep it at the base station.
    const Bytes north = {5, 0x40, 0, 0x32, 0x54, 0, 0, 0, 0, 0, 0};
    const QString refused = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(kRecords[1].data()), qsizetype(kRecords[1].size()))
            .toHex());
    for (const char* change : {"INSERT", "UPDATE"})
        OpenSession.SessionDatabase.execute(
            QString(R"(CREATE TRIGGER "refuse%1" BEFORE %1 ON "MSysDbProperties"
                       WHEN NEW."Name" LIKE 'ReadPassPending%%' AND NEW."Value" LIKE '%2%%'
                       BEGIN SELECT RAISE(ABORT, 'refused'); END)")
                .arg(change, refused));
    const QString session = OpenSession.SessionDatabase.name();
    tmtest::MainWindowStandIn main;
    {
        QueuedAppPublication publication;
        const AppItemForwarder::ScopedInstall forwarder(publication);
        publication.createUploadQueue();
        Station station({north, kRecords[1]});
        for (int delivery = 1; delivery <= 3; ++delivery) {
            SCOPED_TRACE(delivery);
            tmtest::prompts().answerMessage(delivery < 3 ? PromptResult::Yes : PromptResult::No);
            bool finished = false;
            // A pass at a time until the queue is read.
            while (ReadServerData(finished)) {
            }
        }
        EXPECT_TRUE(station.station.records().empty());
        EXPECT_EQ(DeadLetterStore::open().count(), 1);
        ASSERT_TRUE(sent(publication));
        publication.releaseUploadQueue();
    }
    OpenSession.SessionDatabase.close();
    EXPECT_EQ(keptRecords(), "");
    openAndSend(session);
    // The other seat's player went; the refused one never did.
    const std::vector<QJsonArray> players = initialized("Players");
    EXPECT_FALSE(players.empty());
    for (const QJsonArray& list : players)
        for (const QJsonValue& player : list)
            EXPECT_NE(player["PlayerInPair"].toString(), "2") << "the refused South was sent";
}

// A pass killed after a record's commit, before the steps that follow it: the deal's analysis,
// the deal back to the base station, the player's name back to the terminal. The base station
// gives the record again, and the next pass does what it was still owed: the analysis is
// stored and sent once, the deal and the name go back once.
TEST_F(PassItems, APassKilledAfterARecordsCommitDoesItsStepsWhenTheRecordComesAgain) {
    const struct {
        const char* name;
        QStringList kill;
    } cases[] = {
        {"at the analysis", {"--kill-at-analysis"}},
        {"before the deal goes back", {"--kill-at-command", "23"}},
        {"before the name goes back", {"--kill-at-command", "29"}},
    };
    SettingsStore::save(kSettingsApp, "Settings", "ShowPlayerNames", "1");
    const QString session = OpenSession.SessionDatabase.name();
    OpenSession.SessionDatabase.close();
    const QString pristine = tempRoot() + "/pristine.tsd";
    ASSERT_TRUE(QFile::copy(session, pristine));
    // The player number, then the deal.
    const QString records = recordsFile({kRecords[1], kRecords[2]});
    const QStringList options = {"--app", "--hand-records"};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore(session, pristine);
        const StationProcess station(records);
        ASSERT_FALSE(station.device.isEmpty());

        const QString programLog = GetLogFileLocation() + "/TMProLog.log";
        const qsizetype logged = tmtest::readTextFile(programLog).size();
        // What the runners wrote of commands 23 and 29.
        QByteArray told = runPass(QStringList{session, station.device} + options + c.kill, true);
        told += runPass(QStringList{session, station.device} + options, false);
        EXPECT_EQ(told.count("command 23\n"), 1);
        EXPECT_EQ(told.count("command 29\n"), 1);
        // The two records' program-log lines, once each.
        const QString lines = tmtest::readTextFile(programLog).mid(logged);
        EXPECT_EQ(lines.count("board 2 Hand record entered"), 1) << lines.toStdString();
        EXPECT_EQ(lines.count(": 1234"), 1) << lines.toStdString();

        QProcess stored;
        stored.start("sqlite3", {session, R"(SELECT "NorthSpades" FROM "HandEvaluation"
                                              WHERE "Section"=1 AND "Board"=2;
                                            SELECT COUNT(*) FROM "MSysDbProperties"
                                              WHERE "Name" LIKE 'ReadPassPending%' AND "Value"<>'')"});
        ASSERT_TRUE(stored.waitForFinished(kWaitMs));
        EXPECT_EQ(stored.readAllStandardOutput(), "13\n0\n");

        openTwice(session);
        const std::vector<QJsonArray> players = initialized("Players");
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(players[0][0]["PlayerNo"].toString(), "1234");
        EXPECT_EQ(initialized("HandRecords").size(), 1u);
        const std::vector<QJsonArray> analyses = initialized("BoardAnalysis");
        ASSERT_EQ(analyses.size(), 1u);
        ASSERT_EQ(analyses[0].size(), 1);
        EXPECT_EQ(analyses[0][0]["BoardNo"].toString(), "2");
        EXPECT_EQ(analyses[0][0]["NorthSpades"].toString(), "13");
    }

    // A reader given hand records but no app server still sends the deal back and the name.
    restore(session, pristine);
    const StationProcess station(records);
    ASSERT_FALSE(station.device.isEmpty());
    const QByteArray told = runPass({session, station.device, "--hand-records"}, false);
    EXPECT_EQ(told.count("command 23\n"), 1) << told.toStdString();
    EXPECT_EQ(told.count("command 29\n"), 1) << told.toStdString();
}

// A pass killed as soon as a record's commit reached the file, before anything that follows it.
// The base station gives the record again, and the next pass does every step the director or a
// peer sees, once: the log line, the director-call list's row, the page, the sound, the command
// back. A director call stores nothing, and of a published section it sends an app item: it is
// marked pending for those, and its steps must not be taken as done with the marker. What the
// pass owes the program itself holds too: a stored result's stamp is renewed, and the last
// log-off tells the main loop the session has finished, so that the program closes by itself.
TEST_F(PassItems, EveryStepARecordOwesIsDoneOnceAfterAKillAtItsCommit) {
    SettingsStore::save(kSettingsApp, "Settings", "ShowPlayerNames", "1");
    SettingsStore::save(kSettingsApp, "Settings", "PagingSystem", "yes");
    tmtest::writeTextFile(GetTMProfileLocation() + "/MyPagers.csv",
                          "h\r\n\"0000012\",\"A\"\r\n\"0000013\",\"999\"\r\n");
    const QString board = u' ' + GetText(421) + u' ';
    const struct {
        const char* name;
        Bytes record;
        QString logged; // the program-log line holds it
        QStringList told;
        int appCalls = 0; // director calls the app server gets: one for each app session
        bool stamped = false;
    } cases[] = {
        {"director call",
         kRecords[0],
         GetText(776),
         {"call row A 5 3", "page 0000012", "page 0000013", "sound"},
         2},
        {"result", {5, 0x30, 0, 2, 3, 5, 12, 16, 0, 28, 16, 64 + 37}, board + "3, ", {}, 0, true},
        {"log-on", {5, 0x00, 0}, GetText(718), {}},
        {"last log-off", {5, 0x10, 0}, GetText(717), {"session finished"}},
        {"player number", kRecords[1], ": 1234", {"command 29"}},
        {"deal entered", kRecords[2], board + "2 " + GetText(757), {"command 23"}},
        {"deal erased", {2, 1}, board + "2 " + GetText(758), {}},
    };
    // Every other table has logged off while the session was ending; the scoring program made
    // the stamp.
    db::Database& db = OpenSession.SessionDatabase;
    sqlite(R"(UPDATE "Tables" SET "LogOnOff"=2 WHERE NOT ("Section"=1 AND "Table"=5))");
    AddDatabaseProperty(db, "SessionStatus", 3, 3);
    AddDatabaseProperty(db, "Session", 10, "Club night");
    const QByteArray unstamped(32, '\0');
    AddDatabaseProperty(db, "ServerStatus", 11, unstamped);
    const QString session = db.name();
    db.close();
    const QString pristine = tempRoot() + "/pristine.tsd";
    ASSERT_TRUE(QFile::copy(session, pristine));
    const QString programLog = GetLogFileLocation() + "/TMProLog.log";
    const QStringList options = {"--app", "--hand-records", "--main-list"};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore(session, pristine);
        const StationProcess station(recordsFile({c.record}));
        ASSERT_FALSE(station.device.isEmpty());
        const qsizetype logged = tmtest::readTextFile(programLog).size();

        const QByteArray killed = runPass(
            QStringList{session, station.device} + options + QStringList{"--kill-after-commit", "1"},
            true);
        // Killed before any step: the record's first commit is its own.
        for (const QString& step : c.told)
            EXPECT_FALSE(killed.contains(step.toLatin1())) << killed.toStdString();
        EXPECT_FALSE(tmtest::readTextFile(programLog).mid(logged).contains(c.logged));

        const QByteArray told = killed + runPass(QStringList{session, station.device} + options, false);
        for (const QString& step : c.told)
            EXPECT_EQ(told.count((step + u'\n').toLatin1()), 1) << step.toStdString() << "\n"
                                                                 << told.toStdString();
        const QString lines = tmtest::readTextFile(programLog).mid(logged);
        EXPECT_EQ(lines.count(c.logged), 1) << lines.toStdString();
        if (!c.told.contains("session finished")) {
            EXPECT_FALSE(told.contains("session finished")) << told.toStdString();
        }
        QProcess stored;
        stored.start("sqlite3", {session, R"(SELECT COUNT(*) FROM "MSysDbProperties"
                                              WHERE "Name" LIKE 'ReadPassPending%' AND "Value"<>'';
                                            SELECT hex("Value") FROM "MSysDbProperties"
                                              WHERE "Name"='ServerStatus')"});
        ASSERT_TRUE(stored.waitForFinished(kWaitMs));
        const QList<QByteArray> values = stored.readAllStandardOutput().split('\n');
        ASSERT_GE(values.size(), 2);
        EXPECT_EQ(values[0], "0");
        EXPECT_EQ(values[1] != unstamped.toHex().toUpper(), c.stamped) << values[1].toStdString();

        // A call reaches each app session once, though its record was read twice.
        openTwice(session);
        int appCalls = 0;
        for (const QJsonObject& body : bodies("UpdateTdCalls"))
            appCalls += int(body["TdCalls"].toArray().size());
        EXPECT_EQ(appCalls, c.appCalls);
    }
}

} // namespace
} // namespace tally
