// The app uploads reach the app server through the program's own services: the sessions
// dialog's, the import dialog's follow-up, and the publication's new sessions and players.

#include "appserver/AppServerFixture.h"
#include "appserver/AppSessionFixture.h"
#include "appserver/AppUploadStore.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/ValueCrypto.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "handrecords/ImportFilesDialog.h"
#include "shell/DialogLauncher.h"
#include "shell/QueuedAppPublication.h"
#include "shell/SessionsDialogReopen.h"
#include "shell/ShellServices.h"
#include "shell/ShownSessionsUpload.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

using namespace tally;

namespace {

class ProgramAppUploads : public tmtest::AppServerTest {
protected:
    ProgramAppUploads() {
        tmtest::BuildAppSession();
        // Every deal has its analysis: the uploads send them without the solver.
        QStringList fields;
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* part : {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump", "Hcp"})
                fields << QString(R"("%1%2")").arg(seat, part);
        OpenSession.SessionDatabase.execute(
            QString(R"(INSERT INTO "HandEvaluation" ("Section", "Board", %1) )"
                    R"(SELECT hr."Section", hr."Board"%2 FROM "HandRecord" hr WHERE NOT EXISTS )"
                    R"((SELECT 1 FROM "HandEvaluation" he WHERE he."Section"=hr."Section" AND )"
                    R"(he."Board"=hr."Board"))")
                .arg(fields.join(','), QString(", 7").repeated(fields.size())));
        // The end point of the settings is the stand-in.
        setSetting("EndPoint", "3");
        setSetting("AltServerPort", "no");
        setSetting("ProductionHost", m_server.endPoint().mid(8).chopped(1));
        setSetting("ClubNumber", "4711");
        setSetting("Password", EncryptSettingValue("pw"));
    }

    QStringList createdSessions() const {
        QStringList guids;
        for (const auto& request : m_server.requests())
            if (request.operation == "CreateSession")
                guids << QJsonDocument::fromJson(request.body)
                             .object()
                             .value("SessionGUID")
                             .toString();
        return guids;
    }

    // Ticks one part in the sessions dialog and uploads the first session, "Monday".
    bool uploadFromSessionsDialog(int part) {
        bool uploaded = false;
        QTimer::singleShot(0, &tmtest::testScope(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            const auto closing = qScopeGuard([dialog] { dialog->close(); });
            auto* list = dialog->findChild<QTreeWidget*>("ListView1");
            auto* upload = dialog->findChild<QPushButton*>("cmdUpload");
            list->setCurrentItem(list->topLevelItem(0));
            ASSERT_TRUE(upload->isEnabled());
            dialog->findChildren<QCheckBox*>("chkUploadDetails").at(part)->setChecked(true);
            upload->click();
            uploaded = true;
        });
        ShellServices services;
        ProgramDialogLauncher(services).launch(Launch::UploadSessionToApp, nullptr);
        return uploaded;
    }

    // Every request but the keep-alive: its operation and the lists it filled.
    QStringList requests() const {
        QStringList seen;
        for (const auto& request : m_server.requests()) {
            if (request.operation == "IsSessionAlive" || request.operation == "Login")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QStringList lists;
            for (auto field = body.begin(); field != body.end(); ++field)
                if (field.value().isArray() && !field.value().toArray().isEmpty())
                    lists << field.key();
            seen << request.operation + "(" + lists.join(',') + ")";
        }
        return seen;
    }
};

// The import's deals, then a changed movement, go to every session shown, which exists already.
TEST_F(ProgramAppUploads, ShownSessionsGetTheirChangedPartsAgain) {
    ImportAppUpload import;
    const HandRecordAppUpload::ScopedInstall importInstalled(import);
    MovementAppReupload reupload;
    const SessionReupload::ScopedInstall reuploadInstalled(reupload);
    const struct {
        const char* change;
        std::function<void()> upload;
        QStringList lists;
    } cases[] = {
        {"import",
         [] { ImportFollowUps::program().uploadToApp(nullptr); },
         {"BoardAnalysis", "HandRecords"}},
        {"movement",
         [] { SessionReupload::current().uploadSessionAgain(); },
         {"BoardAnalysis", "HandRecords", "Movement", "Players", "Sections"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.upload();
        for (const QString guid : {"{G1}", "{G2}"}) {
            QStringList lists;
            const QJsonObject session = m_server.session(guid);
            for (auto list = session.begin(); list != session.end(); ++list)
                if (!list.value().toArray().isEmpty())
                    lists << list.key();
            EXPECT_EQ(lists, c.lists) << guid.toStdString();
        }
        EXPECT_TRUE(m_server.session("{G3}").isEmpty());
        EXPECT_TRUE(createdSessions().isEmpty());
        // The status window closes itself and does not bring the sessions dialog back.
        frmAppUploadStatus* window = frmAppUploadStatus::loaded();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Timer1()->isActive());
        EXPECT_EQ(window->intFrm, 0);
        window->Timer1_Timer();
    }
}

TEST_F(ProgramAppUploads, TheSessionsDialogCreatesTheSessionWithTheMovementsLowestBoard) {
    ASSERT_TRUE(uploadFromSessionsDialog(0));
    EXPECT_EQ(createdSessions(), QStringList{"{G1}"});
    // Table 2 of section 1 names no boards in round 2: it plays the movement's lowest, board 1.
    QStringList boards;
    for (const QJsonValue item : m_server.session("{G1}").value("Movement").toArray())
        boards << item.toObject().value("BoardList").toString();
    EXPECT_FALSE(boards.contains("0")) << boards.join(' ').toStdString();
    EXPECT_TRUE(boards.contains("1")) << boards.join(' ').toStdString();
}

// A scoring engine with one ranking and, of every board, one percentage.
class OneItemEngine final : public RankingsEngine {
public:
    void score(db::Database&) override {}
    void writeLiveRankingPage(bool, bool) override {}
    void addRankingToCollection(const QString&) override {}
    AppItemList appRankings(const QString&) override { return {item(AppItemKind::SessionRanking)}; }
    AppItemList boardPercentages(const QString&, bool allBoards) override {
        return allBoards ? AppItemList{item(AppItemKind::BoardPercentage)} : AppItemList{};
    }

private:
    static AppItem item(AppItemKind kind) {
        AppItem made(kind);
        made.set("PairNo", "7");
        return made;
    }
};

class OneItemEngines final : public RankingsEngineFactory {
public:
    std::unique_ptr<RankingsEngine> create() override { return std::make_unique<OneItemEngine>(); }
};

TEST_F(ProgramAppUploads, TheSessionsDialogSendsTheRankingsAndPercentagesOfEveryBoard) {
    OneItemEngines engines;
    const RankingsEngineFactory::ScopedInstall installed(engines);
    ASSERT_TRUE(uploadFromSessionsDialog(3));
    EXPECT_EQ(requests().join(' '),
              "UpdateSessionRankings(Rankings) UpdateBoardPercentages(Items)");
    EXPECT_TRUE(lastBody().contains("\"PairNo\":\"7\"")) << lastBody().toStdString();
}

TEST_F(ProgramAppUploads, ANewSessionStartsOnTheAppServerWithAllItsParts) {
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

TEST_F(ProgramAppUploads, PlayersGoToTheirAppSessionBySectionOrByTable) {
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
    ASSERT_TRUE(tmtest::EventsUntil([&] { return lines().size() == 2; }));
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
    ASSERT_TRUE(tmtest::EventsUntil([&] { return lines().size() == 3; }));
    EXPECT_TRUE(lines().last().endsWith("success=False"));
}

// The session closed and opened again while a send of its queue waits for the server: the
// reopened queue holds the same stored entry, which goes to the server once; the answer to the
// first queue's send leaves it done for the reopened queue too.
TEST_F(ProgramAppUploads, AnEntryWhoseSendWaitsGoesOnceAcrossACloseAndReopen) {
    m_server.script("InitializeSession",
                    sim::ScriptedReply::of(sim::ScriptedReply::Kind::Accept, 2000));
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
    // The close and the open come while the send waits (from the window, whose events go on).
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
    });
    window.start();
    ASSERT_TRUE(tmtest::EventsUntil([&] { return reopened; }));
    ASSERT_TRUE(tmtest::EventsUntil(
        [&] { return !publication.queue()->QueuePending() && !publication.queue()->running(); }));
    EXPECT_EQ(sends(), 1);
    EXPECT_TRUE(OpenSessionUploadStore()->pending().empty());
    EXPECT_EQ(m_server.session("{G1}").value("Players").toArray().size(), 1);
}

} // namespace

// An upload started from the sessions dialog brings the dialog back once the status window has
// closed: not from inside its close, not modal, owned by the main window; a dialog still open
// is raised rather than doubled.
TEST_F(ProgramAppUploads, TheStatusWindowBringsTheSessionsDialogBackAfterItClosed) {
    OpenSession.SessionOpen = true;
    QWidget mainWindow;
    const SessionsDialogReopener reopener(mainWindow);
    for (int upload = 0; upload < 2; ++upload) {
        frmAppUploadStatus& status = frmAppUploadStatus::instance();
        status.intFrm = 1;
        status.show();
        status.Timer1_Timer();
        EXPECT_FALSE(status.isVisible());
        if (upload == 0) {
            EXPECT_EQ(SessionsDialogReopener::openDialog(&mainWindow), nullptr);
        }
        QCoreApplication::sendPostedEvents();
        frmSessionDetails* dialog = SessionsDialogReopener::openDialog(&mainWindow);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), &mainWindow);
        EXPECT_EQ(mainWindow.findChildren<frmSessionDetails*>().size(), 1);
    }
    // Its own uploads work: the upload controls follow the selected session.
    frmSessionDetails* dialog = SessionsDialogReopener::openDialog(&mainWindow);
    auto* list = dialog->findChild<QTreeWidget*>("ListView1");
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(dialog->findChild<QPushButton*>("cmdUpload")->isEnabled());
    dialog->close();
}
