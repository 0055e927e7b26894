// The rankings publication: the live-ranking page and the app uploads of every app session.

#include "appserver/RankingsPublication.h"

#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "database/UpdatedBoards.h"
#include "fixtures/SessionBuilder.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/provisioning/ProvisioningServices.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tally;
using namespace tmtest;

namespace {

// Fails with error 5 at the call named `failAt` ("score", "page", "rank", "rankings",
// "percentages").
class FakeEngine final : public RankingsEngine {
public:
    // The engine records into the factory's own call list through a reference, so the calls can
    // still be read once the engine is gone, and the factory has to outlive it. The item lists and
    // the failing name are its own values, so a test must set them before the engine is created.
    FakeEngine(QStringList& calls, AppItemList rankings, AppItemList percentages, QString failAt)
        : m_calls(calls), m_rankings(std::move(rankings)), m_percentages(std::move(percentages)),
          m_failAt(std::move(failAt)) {}
    // The failure check comes before the record, here and in the other recording steps, so a
    // failing step leaves no entry in the calls.
    void score(db::Database&) override {
        failIf("score");
        m_calls << "score";
    }
    void writeLiveRankingPage(bool showPercentage, bool showBoards) override {
        failIf("page");
        // QString::arg prints a bool as 0 or 1: a page with percentages and without boards is
        // recorded as page(1,0).
        m_calls << QStringLiteral("page(%1,%2)").arg(showPercentage).arg(showBoards);
    }
    void addRankingToCollection(const QString& guid) override {
        failIf("rank");
        m_calls << "rank " + guid;
    }
    // Leaves no entry in the calls and gives the same list whatever the GUID; an empty list plays
    // a session without rankings.
    AppItemList appRankings(const QString&) override {
        failIf("rankings");
        return m_rankings;
    }
    // Gives items only while the pair 1, 3 is among the changed boards and the caller asked for
    // changed boards alone. Since it looks at the moment of the call, a publication that emptied
    // the set after the first session would get nothing for the second.
    AppItemList boardPercentages(const QString& guid, bool allBoards) override {
        failIf("percentages");
        // The changed boards as the session's set holds them now.
        if (allBoards || !OpenSession.UpdatedBoards->BoardNumberExists(1, 3))
            return {};
        m_calls << "percentages " + guid;
        return m_percentages;
    }

private:
    // A name left empty matches no step, so the engine runs through unless a test sets one.
    void failIf(const char* call) const {
        if (m_failAt == QLatin1String(call))
            throw TmError(ErrorNumber::InvalidArgument, "Invalid procedure call");
    }

    QStringList& m_calls;
    AppItemList m_rankings;
    AppItemList m_percentages;
    QString m_failAt;
};

class FakeEngines final : public RankingsEngineFactory {
public:
    // Recording the creation itself lets a test tell a publication that stopped before it needed
    // an engine from one that made an engine and left it idle.
    std::unique_ptr<RankingsEngine> create() override {
        calls << "create";
        return std::make_unique<FakeEngine>(calls, rankings, percentages, failAt);
    }
    QStringList calls;
    QString failAt;
    // One item without fields is enough: the list has to be non-empty to count as data, and the
    // fakes do not look inside it.
    AppItemList rankings{AppItem(AppItemKind::SessionRanking)};
    AppItemList percentages{AppItem(AppItemKind::BoardPercentage)};
};

// Answers at once.
class FakeUpload final : public RankingsUpload {
public:
    // The answer is given before the call returns, so whatever the publication does next runs
    // nested in here. The entry is therefore made first; otherwise the connection would be listed
    // after the uploads it starts.
    void initializeCommunication(bool showStatus, std::function<void(bool)> done) override {
        calls << QStringLiteral("connect(%1)").arg(showStatus);
        done(connects);
    }
    // A test chooses the first flag of the answer through rankingsGo; the second is false in all
    // answers given here.
    void updateSessionRankings(const QString&, const QString&, const QString& guid,
                               const AppItemList&, std::function<void(bool, bool)> done) override {
        calls << "rankings " + guid;
        done(rankingsGo, false);
    }
    void updateBoardPercentages(const QString&, const QString&, const QString& guid,
                                const AppItemList&, std::function<void(bool)> done) override {
        calls << "percentages " + guid;
        done(percentagesGo);
    }
    void showStatusWindow() override {
        if (statusWindowFails)
            throw TmError(ErrorNumber::InvalidArgument, "Invalid procedure call");
        calls << "statusWindow";
    }
    // Kept with a space after "status", so a filter on "statusW" picks the opening of the window
    // and leaves these lines out.
    void updateStatus(bool, const QString& text, const QString&, bool) override {
        calls << "status " + text.trimmed();
    }
    void startTimerToUnload() override { calls << "unload"; }

    QStringList calls;
    bool connects = true;
    bool rankingsGo = true;
    bool percentagesGo = true;
    bool statusWindowFails = false;
};

// Runs the publication against both fakes but with the real settings store, open session and
// running session. Those live outside the fixture, which does not reset RankingsDirty or the
// settings, so a test has to set what it relies on.
class RankingsPublicationTest : public ::testing::Test {
protected:
    RankingsPublicationTest() { InstallProvisioningServices(m_hooks); }

    // Stores the bit sum as decimal text and the app switch as yes or no; call it before
    // publish().
    void settings(int liveRanking, bool app) {
        SettingsStore::save(kSettingsApp, "Settings", "EnableLiveRanking",
                            QString::number(liveRanking));
        SettingsStore::save(kSettingsApp, "App", "AppPublication", app ? "yes" : "no");
    }
    // Through the program's one door: the sessions table made, the section table loaded, no
    // board changed yet.
    static void openSession() {
        // A failed ASSERT_TRUE leaves this helper alone: the calling test is marked as failed but
        // goes on.
        QString path = SessionBuilder().mitchell(2).build();
        ContinueSession(path);
        ASSERT_TRUE(OpenSession.SessionOpen);
    }
    // Two sessions shown in the app, "G1" and "G2", and board 3 changed.
    void twoAppSessions() {
        openSession();
        // Row 1 comes with the built database and just gets its GUID and the app mark, so the
        // session must be open by now; row 2 is inserted beside it.
        OpenSession.SessionDatabase.execute(
            R"(UPDATE "Session" SET "ShowInApp"=-1, "GUID"='G1' WHERE "ID"=1)");
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "Session" ("ID","Name","GUID","Status","ShowInApp")
               VALUES (2,'b','G2',0,-1))");
        OpenSession.UpdatedBoards->AddBoardNumber(1, 3);
    }
    // Each call makes its own publication, gone when the statement ends. That works because the
    // fakes answer inside the call, so a test can check the outcome on the next line. The lambda
    // reads alone when it is asked.
    void publish(bool showStatus = true) {
        RankingsPublication(upload, engines).publish(showStatus, [this] { return alone; });
    }

    FakeEngines engines;
    FakeUpload upload;
    bool alone = true; // no window but the main window is open

private:
    // Must stay above m_hooksInstalled: members are destroyed in reverse order, so the
    // installation ends while the hooks still exist.
    SessionOpenHooks m_hooks;
    const SessionOpenHooks::ScopedInstall m_hooksInstalled{m_hooks};
};

TEST_F(RankingsPublicationTest, NothingToPublishReturnsAtTheFirstStep) {
    struct Case {
        bool app;
        bool dirty;
    };
    // One case has changed results with the app off, the other has the app on with nothing
    // changed; the live page is off in both.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        settings(0, c.app);
        RunningSession.RankingsDirty = c.dirty;
        publish();
    }
    EXPECT_TRUE(engines.calls.isEmpty());
}

TEST_F(RankingsPublicationTest, ThePageTakesTheBoardsColumnAndPercentagesFromTheBits) {
    openSession();
    // Bit 1 is set throughout and asks for the page. Adding 2 turns on the boards column and
    // adding 4 the percentages, so 3 gives page(0,1) and 5 gives page(1,0).
    for (const int bits : {1, 3, 5, 7}) {
        settings(bits, false);
        publish();
    }
    EXPECT_EQ(engines.calls.filter("page").join(' '), "page(0,0) page(0,1) page(1,0) page(1,1)");
    EXPECT_TRUE(upload.calls.isEmpty());
}

TEST_F(RankingsPublicationTest, EveryAppSessionGetsTheChangedBoardsWhichAreThenForgotten) {
    twoAppSessions();
    settings(0, true);
    RunningSession.RankingsDirty = true;
    publish(); // the uploads answer at once here
    // "percentages G2" proves that the changed boards outlast the first session: the fake engine
    // would have returned an empty list for G2 had they been cleared after G1.
    EXPECT_EQ(upload.calls.filter(QRegularExpression("^(rankings|percentages|statusW|unload)")),
              QStringList({"statusWindow", "rankings G1", "percentages G1", "rankings G2",
                           "percentages G2", "unload"}));
    EXPECT_FALSE(RunningSession.RankingsDirty);
    EXPECT_FALSE(OpenSession.UpdatedBoards->BoardNumberExists(1, 3));
}

TEST_F(RankingsPublicationTest, AnotherWindowOpenHidesTheStatusButUploads) {
    twoAppSessions();
    settings(0, true);
    RunningSession.RankingsDirty = true;
    alone = false;
    publish(true);
    // The whole list is compared, so status texts, the window and its unload timer are ruled out
    // too. connect(0) shows that the open window overrides the true passed to publish().
    EXPECT_EQ(upload.calls, QStringList({"connect(0)", "rankings G1", "percentages G1",
                                         "rankings G2", "percentages G2"}));
}

// A failed upload keeps the results marked and the changed boards, so the next publication
// sends them again; "no data" is no failure.
TEST_F(RankingsPublicationTest, ResultsStayMarkedUntilEveryUploadWent) {
    twoAppSessions();
    settings(0, true);
    struct Case {
        const char* what;
        bool connects;
        bool rankingsGo;
        bool percentagesGo;
        bool noData;
        bool dirtyAfter;
        bool boardsKept;
    };
    // The two marks are judged apart. Any failure leaves the results dirty, but the boards stay
    // only when the percentages did not go: after failed rankings with delivered percentages they
    // are dropped.
    const Case cases[] = {
        {"refused connection", false, true, true, false, true, true},
        {"failed rankings", true, false, true, false, true, false},
        {"failed percentages", true, true, false, false, true, true},
        {"no data", true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Put back for each case, because an earlier one may have removed it: "failed rankings"
        // clears the board that "failed percentages" needs.
        OpenSession.UpdatedBoards->AddBoardNumber(1, 3);
        RunningSession.RankingsDirty = true;
        upload.connects = c.connects;
        upload.rankingsGo = c.rankingsGo;
        upload.percentagesGo = c.percentagesGo;
        engines.rankings =
            c.noData ? AppItemList() : AppItemList{AppItem(AppItemKind::SessionRanking)};
        publish();
        EXPECT_EQ(RunningSession.RankingsDirty, c.dirtyAfter) << c.what;
        EXPECT_EQ(OpenSession.UpdatedBoards->BoardNumberExists(1, 3), c.boardsKept) << c.what;
    }
}

// A failure before the uploads reaches the caller with the step the publication had begun, for
// the caller's error line, and leaves the results and the changed boards for the next one.
TEST_F(RankingsPublicationTest, AFailureBeforeTheUploadsNamesItsStep) {
    twoAppSessions();
    // The live page is switched on as well, since otherwise the "page" step would not be reached.
    settings(1, true);
    const struct {
        const char* failAt;
        int step;
    } cases[] = {{"score", 612}, {"page", 613},     {"statusWindow", 614},
                 {"rank", 617},  {"rankings", 618}, {"percentages", 621}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        engines.failAt = c.failAt;
        // "statusWindow" is no step of the engine, so failAt alone would not trigger it; the
        // upload fake has to throw instead. The flag goes back to false for the next case.
        upload.statusWindowFails = engines.failAt == "statusWindow";
        RunningSession.RankingsDirty = true;
        // The fakes throw a plain TmError, while the handler takes a RankingsPublicationError. The
        // publication must therefore add the step and pass number and description on unchanged.
        try {
            publish();
            ADD_FAILURE() << "no error";
        } catch (const RankingsPublicationError& error) {
            EXPECT_EQ(error.step(), c.step);
            EXPECT_EQ(error.number(), ErrorNumber::InvalidArgument);
            EXPECT_EQ(error.description(), "Invalid procedure call");
        }
        EXPECT_TRUE(RunningSession.RankingsDirty);
        EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(1, 3));
    }
    // Covers the calls of all six cases together. With "percentages" failing as late as step 621,
    // it also shows that a session's percentages are gathered before its rankings are sent.
    EXPECT_TRUE(upload.calls.filter(QRegularExpression("^(rankings|percentages) ")).isEmpty());
}

} // namespace
