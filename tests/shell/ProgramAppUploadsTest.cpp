// The app uploads reach the app server through the program's own services: the sessions
// dialog's and the import dialog's follow-up.

#include "appserver/ProgramAppServerFixture.h"
#include "appserver/RankingsPublication.h"
#include "appserver/frmAppUploadStatus.h"
#include "database/SessionsDialog.h"
#include "handrecords/ImportFilesDialog.h"
#include "shell/DialogLauncher.h"
#include "shell/SessionsDialogReopen.h"
#include "shell/ShellServices.h"
#include "shell/ShownSessionsUpload.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

using namespace tally;

namespace {

class ProgramAppUploads : public tmtest::ProgramAppServerTest {
protected:
    // Ticks one part in the sessions dialog and uploads the first session, "Monday".
    bool uploadFromSessionsDialog(int part) {
        bool uploaded = false;
        tmtest::whenModalShown([&](QWidget* dialog) {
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
