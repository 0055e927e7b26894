#pragma once

#include "AppServerFixture.h"
#include "AppSessionFixture.h"
#include "UploadServicesStub.h"
#include "appserver/BoardResultItems.h"
#include "appserver/SessionAppUploadServices.h"
#include "appserver/cAppUploadQueue.h"
#include "database/SessionHandle.h"

namespace tmtest {

// Keeps the status lines; the rest of the sessions dialog's services is not used here.
class RecordingStatus final : public UploadServicesStub {
public:
    using UploadServicesStub::UploadServicesStub;
    void updateStatus(bool, const QString& newText, const QString&, bool) override {
        lines << newText;
    }

    QStringList lines;
};

// One result row of ReceivedData. Every field has an initializer: a row written by a few of its
// fields ({.board = 2}) takes these for the others.
struct ResultRow {
    int section = 1;
    int table = 1;
    int round = 1;
    int board = 1;
    int pairNS = 1;
    int pairEW = 1;
    int declarer = 1;
    QString direction = "N";
    QString contract = "4 S";
    QString result = "=";
    QString leadCard = "H10";
    QString remarks = {};
    bool erased = false;
    QString flag = {}; // the flag field set to -1, if any
};

// The app session of AppSessionFixture.h, a communicator on the stand-in and the queue with
// its senders.
class PublicationTest : public AppServerTest {
protected:
    PublicationTest() {
        BuildAppSession();
        queue = std::make_unique<tally::cAppUploadQueue>(communicator, deals, results, connector());
    }

    // Connects to `endPoint` as it is at the time of the call.
    tally::AppConnector connector() {
        return [this] {
            QString reply, error;
            return communicator.InitializeCommunication("4711", "pw", endPoint, false, reply,
                                                        error);
        };
    }

    tally::AppBackgroundConnector backgroundConnector() {
        return [this](std::function<void(bool)> done) {
            communicator.InitializeCommunication(
                "4711", "pw", endPoint, false,
                [done = std::move(done)](const tally::AppCallResult& r) { done(r.accepted); });
        };
    }

    static int addResult(const ResultRow& r) {
        tally::db::Database& db = tally::OpenSession.SessionDatabase;
        db.execute(R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board","PairNS",)"
                   R"("PairEW","Declarer","NS/EW","Contract","Result","LeadCard","Remarks",)"
                   R"("Erased") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?))",
                   {r.section, r.table, r.round, r.board, r.pairNS, r.pairEW, r.declarer,
                    r.direction, r.contract, r.result, r.leadCard, r.remarks, r.erased ? -1 : 0});
        const int id = db.lookup("SELECT MAX(\"ID\") FROM \"ReceivedData\"").toInt32();
        if (!r.flag.isEmpty())
            db.execute(QString(R"(UPDATE "ReceivedData" SET "%1"=-1 WHERE "ID"=?)").arg(r.flag),
                       {id});
        return id;
    }

    QStringList operations() const {
        QStringList names;
        for (const auto& request : m_server.requests())
            names << request.operation;
        return names;
    }
    static QStringList appLog() {
        QStringList lines;
        for (const QString& line : log("AppLog.log").split('\n', Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf("    ") + 4).trimmed(); // after the date and time
        return lines;
    }

    QString endPoint = m_server.endPoint();
    tally::basAppServerCommunicator communicator{appLink()};
    RecordingStatus status{communicator, [] { return int16_t(0); }};
    tally::AppSessionUpload deals{communicator, status, [] { return int16_t(0); }};
    tally::BoardResultsUpload results{communicator, status};
    std::unique_ptr<tally::cAppUploadQueue> queue;
};

} // namespace tmtest
