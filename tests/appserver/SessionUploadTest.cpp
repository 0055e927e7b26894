#include "AppServerFixture.h"
#include "AppSessionFixture.h"
#include "UploadServicesStub.h"
#include "common/Log.h"
#include "database/SessionHandle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>

namespace tally {
namespace {

// Evaluates every deal it is asked for with all values 0.
class ZeroEvaluator final : public DealEvaluator {
public:
    // The handler is dropped, so no progress is reported while this evaluator works.
    void setProgressHandler(std::function<void(int16_t)>) override {}
    void setYieldHandler(std::function<void()>) override {}
    // Writes one row of 26 columns: section, board and six values for each of four seats. Names
    // and values are matched by position, so both lists must grow together. It does not look for
    // an existing row first.
    int32_t EvaluateHands(db::Database& database, int16_t& count, QString&, int16_t section,
                          int16_t board) override {
        QStringList fields{"\"Section\"", "\"Board\""};
        QStringList values{QString::number(section), QString::number(board)};
        for (const QString seat : {"North", "East", "South", "West"})
            for (const QString field :
                 {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump", "Hcp"}) {
                fields << '"' + seat + field + '"';
                values << "0";
            }
        database.execute(QString(R"(INSERT INTO "HandEvaluation" (%1) VALUES (%2))")
                             .arg(fields.join(','), values.join(',')));
        // Tells the caller through the reference that one deal was evaluated.
        count = 1;
        return 0;
    }
};

using TestUploadServices = tmtest::UploadServicesStub;

// Keeps the order of the items, and comparing two JSON arrays depends on it, so a list sent in
// another order does not match.
QJsonArray jsonOf(const AppItemList& items) {
    QJsonArray array;
    for (const AppItem& item : items)
        array.append(item.toJson());
    return array;
}

class SessionUploadTest : public tmtest::AppServerTest {
protected:
    // The communicator is built first because services and upload both take it, and upload takes
    // services as well. The database is filled and the connection made in the body, before any
    // test runs. Each evaluator factory returns a new ZeroEvaluator and leaves its text argument
    // alone.
    SessionUploadTest()
        : communicator(appLink()), services(
                                       communicator, [] { return int16_t(1); },
                                       [](QString*) { return std::make_unique<ZeroEvaluator>(); }),
          upload(
              communicator, services, [] { return int16_t(1); },
              [](QString*) { return std::make_unique<ZeroEvaluator>(); }) {
        tmtest::BuildAppSession();
        EXPECT_TRUE(connect(communicator));
    }

    // Reads the window without creating it. No window and an empty window both give an empty text,
    // so a test for an empty status does not tell them apart.
    QString status() const {
        const frmAppUploadStatus* window = frmAppUploadStatus::loaded();
        return window ? window->txtStatus()->toPlainText() : QString();
    }
    // The keep-alive requests are left out, so the counts in the tests cover just the uploads and
    // not the connection made by the fixture.
    std::vector<QString> operations() const {
        std::vector<QString> names;
        for (const auto& request : m_server.requests())
            if (request.operation != "IsSessionAlive")
                names.push_back(request.operation);
        return names;
    }
    // The lists of the session that the server holds items of.
    QStringList filledLists(const QString& guid) const {
        // QJsonObject goes through its keys in sorted order, so expected lists are written
        // alphabetically, whatever the order of sending. A value that is no array converts to an
        // empty one and is skipped.
        QStringList names;
        const QJsonObject session = m_server.session(guid);
        for (auto list = session.begin(); list != session.end(); ++list)
            if (!list.value().toArray().isEmpty())
                names << list.key();
        return names;
    }
    // Counts what was asked for, not what was granted: a creation the server refuses is listed as
    // well.
    std::vector<QString> createdSessions() const {
        std::vector<QString> guids;
        for (const auto& request : m_server.requests())
            if (request.operation == "CreateSession")
                guids.push_back(
                    QJsonDocument::fromJson(request.body).object().value("SessionGUID").toString());
        return guids;
    }

    // The order of these three members matters: each is built from those above it and destroyed
    // before them.
    basAppServerCommunicator communicator;
    TestUploadServices services;
    AppSessionUpload upload;
};

TEST_F(SessionUploadTest, ListUploadsSendAndReport) {
    // Passed in without a value, the list is gathered by the upload and handed back, which lets
    // the test compare it with what the server holds.
    std::optional<AppItemList> items;
    int count = -1;
    EXPECT_TRUE(upload.UploadHandRecords(true, true, "{G1}", items, count));
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(m_server.session("{G1}").value("HandRecords").toArray(), jsonOf(*items));

    // A session without deals or analyses still sends its empty list.
    std::optional<AppItemList> none;
    // The result is true and a request goes out although the count is 0; just the status text
    // tells this apart, with "no data" in place of "done".
    EXPECT_TRUE(upload.UploadBoardAnalysis(true, true, "{G3}", none, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(operations().size(), 2u);

    // A given list goes as it is, without the database.
    OpenSession.SessionDatabase = db::Database();
    std::optional<AppItemList> given = AppItemList{AppItem(AppItemKind::BoardAnalysis)};
    given->front().set("SectionNo", "7");
    // Applies to the next InitializeSession. The count is still 1 after the refusal, since it
    // tells how many items the list had and not how many were accepted.
    m_server.script("InitializeSession", sim::ScriptedReply::refuse({"closed"}));
    EXPECT_FALSE(upload.UploadBoardAnalysis(false, true, "{G2}", given, count));
    EXPECT_EQ(count, 1);
    // The server keeps the body of a refused request too, so the last one shows exactly what was
    // sent.
    EXPECT_EQ(QJsonDocument::fromJson(m_server.requests().back().body)
                  .object()
                  .value("BoardAnalysis")
                  .toArray(),
              jsonOf(*given));

    EXPECT_EQ(status(), "Uploading hand records.....done\n"
                        "Uploading board analysis.....no data\n"
                        "Uploading board analysis.....failed\n");
    const QString appLog = log("AppLog.log");
    EXPECT_TRUE(appLog.contains("Hand records uploaded; GUID={G1}; colhandrecord.count=3; "
                                "success=True"));
    EXPECT_TRUE(appLog.contains("Board analysis uploaded; GUID={G3}; colboardanalysis.count=0; "
                                "success=True"));
    EXPECT_FALSE(appLog.contains("{G2}")); // logging off
}

TEST_F(SessionUploadTest, NewSessionsGoWholeInIdOrder) {
    upload.UploadNewSessionToAppServer(true, true, true, true, true, "");

    EXPECT_EQ(createdSessions(), (std::vector<QString>{"{G1}", "{G2}"}));
    // Sections and players, movement, deals, analyses: four requests per session.
    EXPECT_EQ(operations().size(), 10u);
    const QJsonObject g1 = m_server.session("{G1}");
    // The expected lists are gathered again from the same database after the upload. This proves
    // that they arrive complete and unchanged; it does not check the gathering itself.
    EXPECT_EQ(g1.value("Sections").toArray(), jsonOf(GetSectionCollection("{G1}", 0)));
    EXPECT_EQ(g1.value("Players").toArray(), jsonOf(GetPlayerCollection("{G1}", 0, 0)));
    EXPECT_EQ(g1.value("Movement").toArray(),
              jsonOf(GetMovementCollection("{G1}", 0, [] { return int16_t(1); })));
    EXPECT_EQ(g1.value("HandRecords").toArray(), jsonOf(GetHandRecordCollection("{G1}", 0, 0)));
    // The deal without an analysis was analysed before the analyses went.
    EXPECT_EQ(g1.value("BoardAnalysis").toArray().size(), 3);
    EXPECT_EQ(m_server.session("{G2}").value("Sections").toArray().size(), 1);

    const QString appLog = log("AppLog.log");
    for (const char* line :
         {"Start uploading session to app server; GUID={G1}",
          "Session uploaded to Tallymaker app server; GUID={G1}; success=True",
          "Sections and players uploaded; GUID={G1}; colsection.count=2; colplayer.count=18; "
          "success=True",
          "Movement uploaded; GUID={G1}; colmovement.count=10; success=True",
          "Board analysis uploaded; GUID={G1}; colboardanalysis.count=3; success=True",
          "Session uploaded to Tallymaker app server; GUID={G2}; success=True"})
        EXPECT_TRUE(appLog.contains(line)) << line;
    EXPECT_TRUE(status().startsWith("Add session Monday.....done\n"
                                    "Uploading sections and players.....done\n"
                                    "Uploading movement.....done\n"
                                    "Uploading hand records.....done\n"))
        << status().toStdString();
    EXPECT_TRUE(status().contains("Add session Tuesday.....done\n"));
}

TEST_F(SessionUploadTest, RefusedCreationReportsItsCodeAndGoesOn) {
    struct Case {
        QStringList errors;
        QString shown, logged;
    };
    // The number is read from the brackets in the error text, here in the second of two entries,
    // so looking at the first entry alone would miss it. With no entries at all the code is 0 and
    // the status shows it as a plain failure.
    for (const Case& c :
         {Case{{"Other", "Session exists (103)"}, "already exists", "success=False; error=103"},
          Case{{}, "failed (error 0)", "success=False; error=0"}}) {
        m_server.script("CreateSession", sim::ScriptedReply::refuse(c.errors));
        const size_t before = m_server.requests().size();
        upload.UploadNewSessionToAppServer(true, true, true, true, true, "{G1}");
        // A refused creation does not stop the session: one CreateSession and the four part
        // uploads still make 5 requests.
        EXPECT_EQ(m_server.requests().size() - before, 5u) << c.shown.toStdString();
        // The window keeps the lines of the previous case, so the test looks for its line within
        // the text and does not compare the whole.
        EXPECT_TRUE(status().contains("Add session Monday....." + c.shown + "\n"))
            << status().toStdString();
        EXPECT_TRUE(log("AppLog.log").contains("GUID={G1}; " + c.logged)) << c.logged.toStdString();
    }
}

TEST_F(SessionUploadTest, OnlyDealsWithoutProgress) {
    // Only the fourth switch is set, and just the deals go: no session is created and no status
    // text appears. The log line is written all the same.
    upload.UploadNewSessionToAppServer(false, false, false, true, false, "{G1}");
    EXPECT_EQ(operations(), std::vector<QString>{"InitializeSession"});
    EXPECT_EQ(filledLists("{G1}"), QStringList{"HandRecords"});
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(log("AppLog.log").contains("Hand records uploaded; GUID={G1}"));

    // A failure names step 5 and shows the message box.
    OpenSession.SessionDatabase.execute(R"(DROP TABLE "HandRecord")");
    // The answer has to be waiting before the upload starts, because the message box opens during
    // the call.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    upload.UploadNewSessionToAppServer(false, false, false, true, false, "{G1}");
    EXPECT_TRUE(
        log("ErrLog.log").contains("basAppDataOrganiser.UploadNewSessionToAppServer; ETID=5;"));
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
}

TEST_F(SessionUploadTest, ABrokenSectionEndsTheRun) {
    // The section is read after the session has been created on the server. The Null therefore
    // stops the run at step 2 with one request sent, and the second session is not begun.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Section" SET "ScoringType"=NULL WHERE "ID"=2)");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    upload.UploadNewSessionToAppServer(true, true, true, true, true, "");
    EXPECT_EQ(createdSessions(), std::vector<QString>{"{G1}"});
    EXPECT_EQ(operations().size(), 1u);
    EXPECT_TRUE(log("ErrLog.log").contains("UploadNewSessionToAppServer; ETID=2; ErrNr=94"));
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
}

TEST_F(SessionUploadTest, SessionsNotShownSendNothing) {
    // Three ways to find no session: one not shown in the app, a GUID that does not exist, and a
    // run after the mark was taken from every row. None of them leaves a request, a status line or
    // a log entry.
    upload.UploadNewSessionToAppServer(true, true, true, true, true, "{G3}");
    upload.UploadNewSessionToAppServer(true, true, true, true, true, "{nowhere}");
    OpenSession.SessionDatabase.execute(R"(UPDATE "Session" SET "ShowInApp"=0)");
    upload.UploadNewSessionToAppServer(true, true, true, true, true, "");
    EXPECT_TRUE(operations().empty());
    EXPECT_EQ(status(), "");
    EXPECT_EQ(log("AppLog.log"), "");
}

TEST_F(SessionUploadTest, SessionsDialogUploadsThroughTheStatusWindow) {
    services.showStatusWindow(nullptr);
    // With false as the second argument the deals and analyses stay behind, as the three filled
    // lists show; the calls below send them one by one.
    services.uploadNewSession("{G2}", false);
    EXPECT_EQ(createdSessions(), std::vector<QString>{"{G2}"});
    EXPECT_EQ(filledLists("{G2}"), (QStringList{"Movement", "Players", "Sections"}));
    services.uploadHandRecords("{G2}");
    // Has to come before the analysis upload, which takes its rows from the database and would not
    // include a deal still without one.
    services.analyseMissingBoards("{G2}");
    services.uploadBoardAnalysis("{G2}");
    EXPECT_EQ(m_server.session("{G2}").value("BoardAnalysis").toArray().size(), 1);
    EXPECT_TRUE(status().contains("Uploading board analysis.....done\n")) << status().toStdString();
    EXPECT_EQ(frmAppUploadStatus::instance().intFrm, 1);
}

} // namespace
} // namespace tally
