/*
 * Scores the open session and hands the outcome to the live ranking page, the app server or both.
 * RankingsPublication::publish settles what is wanted, has an engine from the factory score the
 * session, writes the page, and then lets AppRankingsRun upload session by session. The step
 * number is passed by reference, so the caller can see how far a run came. Live.RankingsDirty and
 * Session.UpdatedBoards carry unfinished work to the next run and are cleared only after the
 * uploads they depend on went through.
 */
#include "shell/RankingsPublication.h"

#include "appserver/basAppServerCommunicator.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"
#include "shell/MainLoop.h"

namespace tally {

namespace {

// The program's scoring engine, made on the session when it scores.
class ScoringEngine final : public RankingsEngine {
public:
    // Each scoring starts on a new cPublish, so nothing of an earlier scoring is carried over. The
    // other methods read from this object and therefore have to be called after score.
    void score(db::Database& session) override {
        m_engine = std::make_unique<cPublish>(session);
        m_engine->GetNumberOfGroups();
        m_engine->Process();
    }
    void writeLiveRankingPage(bool showPercentage, bool showBoards) override {
        engine().PubliceerTussenstand(showPercentage, showBoards);
    }
    void addRankingToCollection(const QString& sessionGuid) override {
        engine().AddRankingToCollection(sessionGuid);
    }
    AppItemList appRankings(const QString& sessionGuid) override {
        return engine().GetAppRankingsCollection(sessionGuid);
    }
    AppItemList boardPercentages(const QString& sessionGuid, bool allBoards) override {
        return engine().GetBoardPercentagesCollection(sessionGuid, allBoards);
    }

private:
    // Turns a call made before score into a TmError instead of a null pointer access.
    cPublish& engine() {
        if (!m_engine)
            throw TmError(ErrorNumber::ObjectVariableNotSet,
                          QStringLiteral("The scoring engine has not scored a session"),
                          QStringLiteral("RankingsEngine"));
        return *m_engine;
    }

    std::unique_ptr<cPublish> m_engine;
};

class ScoringEngines final : public RankingsEngineFactory {
public:
    std::unique_ptr<RankingsEngine> create() override { return std::make_unique<ScoringEngine>(); }
};

// The upload through the program's app-server client and its status window.
class AppServerRankingsUpload final : public RankingsUpload {
public:
    // The reply and the error text are dropped here; the publication works with the success flag
    // alone.
    bool initializeCommunication(bool showStatus) override {
        QString reply;
        QString error;
        return m_communicator.InitializeCommunication(
            GetClubNumber(), GetAppPassword(),
            basAppServerCommunicator::GetAppServerEndPointUrl(GetEndPoint()), showStatus, reply,
            error);
    }
    bool updateSessionRankings(const QString& clubNumber, const QString& password,
                               const QString& guid, const AppItemList& rankings,
                               bool& programFailure) override {
        return m_communicator.UpdateSessionRankings(clubNumber, password, guid, rankings,
                                                    programFailure);
    }
    bool updateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const AppItemList& percentages) override {
        return m_communicator.UpdateBoardPercentages(clubNumber, password, guid, percentages);
    }
    void showStatusWindow() override { frmAppUploadStatus::instance().show(); }
    void updateStatus(bool requestResult, const QString& newText, const QString& oldText,
                      bool programFailure) override {
        frmAppUploadStatus::instance().UpdateStatus(requestResult, newText, oldText,
                                                    programFailure);
    }
    // Uses loaded() and checks it, so that nothing is done when there is no status window to
    // close.
    void startTimerToUnload() override {
        if (frmAppUploadStatus* window = frmAppUploadStatus::loaded())
            window->StartTimerToUnload();
    }

private:
    basAppServerCommunicator m_communicator;
};

// Bits of the live ranking setting, to be combined. A setting of 5 (1 + 4) writes the page with
// percentages and without the boards column; a setting of 6 (2 + 4) writes no page, because bit 1
// is missing.
constexpr int kLivePage = 1;
constexpr int kBoardsColumn = 2;
constexpr int kPercentages = 4;

const QString kCrLf = QStringLiteral("\r\n");
const QString kDots = QStringLiteral(".....");

// The app side of one publication: every session shown in the app gets its rankings and the
// percentages of the changed boards; whether every upload went through is remembered.
class AppRankingsRun {
public:
    // Keeps a reference to the caller's step variable, so the numbers set in uploadSession stay
    // visible in publish and beyond it, also when an upload throws.
    AppRankingsRun(RankingsEngine& engine, bool showStatus, int16_t& step)
        : m_engine(engine), m_upload(RankingsUpload::current()), m_showStatus(showStatus),
          m_step(step) {}

    // True when every upload of every session succeeded ("no data" counts as success).
    bool uploadSession(const QString& guid) {
        m_step = 617;
        status(true, GetText(773) + kDots);
        // The ranking is added to the engine's collection before appRankings asks for that
        // session's items.
        m_engine.addRankingToCollection(guid);
        m_step = 618;
        const AppItemList rankings = m_engine.appRankings(guid);
        m_step = 619;
        bool allWent = true;
        if (!rankings.isEmpty()) {
            bool programFailure = false;
            // A failed ranking upload does not end the session's turn: the percentages below are
            // still sent, and the failure lives on in allWent.
            const bool ok = m_upload.updateSessionRankings(GetClubNumber(), GetAppPassword(), guid,
                                                           rankings, programFailure);
            status(ok, GetText(ok ? 760 : 770) + kCrLf, programFailure);
            allWent = ok;
        } else {
            status(true, GetText(767) + kCrLf);
        }
        m_step = 620;
        status(true, GetText(774) + kDots);
        m_step = 621;
        // With false the engine is not asked for all boards, only for the changed ones; this is
        // why the list of updated boards may be emptied only after a successful upload.
        const AppItemList percentages = m_engine.boardPercentages(guid, false);
        m_step = 622;
        if (!percentages.isEmpty()) {
            const bool ok = m_upload.updateBoardPercentages(GetClubNumber(), GetAppPassword(), guid,
                                                            percentages);
            status(ok, GetText(ok ? 760 : 770) + kCrLf);
            // Once set, the flag stays set for the rest of the run, so a later session that
            // succeeds cannot hide an earlier failure.
            m_percentagesFailed = m_percentagesFailed || !ok;
            allWent = allWent && ok;
        } else {
            status(true, GetText(767) + kCrLf);
        }
        return allWent;
    }

    bool percentagesFailed() const { return m_percentagesFailed; }

private:
    void status(bool ok, const QString& text, bool programFailure = false) {
        if (m_showStatus)
            m_upload.updateStatus(ok, text, QString(), programFailure);
    }

    RankingsEngine& m_engine;
    RankingsUpload& m_upload;
    const bool m_showStatus;
    int16_t& m_step;
    bool m_percentagesFailed = false;
};

} // namespace

RankingsEngineFactory& RankingsEngineFactory::fallback() {
    static ScoringEngines engines;
    return engines;
}

RankingsUpload& RankingsUpload::fallback() {
    static AppServerRankingsUpload upload;
    return upload;
}

RankingsPublisher& RankingsPublisher::fallback() {
    static RankingsPublication publication;
    return publication;
}

// The live page is written whenever its bit is set, while the app upload also needs
// Live.RankingsDirty. With a setting of 1 and nothing dirty, the session is scored, the page
// written and the upload part skipped.
void RankingsPublication::publish(const LoopHost& host, bool showStatus, int16_t& step) {
    step = 601;
    const int liveRanking = GetEnableLiveRanking();
    const bool uploadToApp = GetAppPublication() && Live.RankingsDirty;
    if (!(liveRanking & kLivePage) && !uploadToApp)
        return;

    step = 611;
    const std::unique_ptr<RankingsEngine> engine = RankingsEngineFactory::current().create();
    // Without an engine the run ends before any flag is touched, so the results stay marked for a
    // later run.
    if (!engine)
        return;
    step = 612;
    engine->score(Session.SessionDatabase);

    step = 613;
    if (liveRanking & kLivePage)
        engine->writeLiveRankingPage(liveRanking & kPercentages, liveRanking & kBoardsColumn);
    if (!uploadToApp)
        return;

    step = 614;
    // The status window is used only when the main window is the only one open. Otherwise
    // showStatus is switched off for the rest of the run, which also silences the connection and
    // the uploads.
    if (!host.onlyMainWindowOpen())
        showStatus = false;
    else if (showStatus)
        RankingsUpload::current().showStatusWindow();

    step = 615;
    const bool connected = RankingsUpload::current().initializeCommunication(showStatus);
    bool allWent = connected;
    if (connected) {
        step = 616;
        AppRankingsRun run(*engine, showStatus, step);
        db::Recordset sessions = Session.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1 ORDER BY "ID")"));
        // uploadSession stands on the left of && on purpose: it then runs for each session, also
        // after one has failed. The other way round, the first failure would skip the remaining
        // sessions.
        for (; !sessions.eof(); sessions.moveNext())
            allWent = run.uploadSession(sessions["GUID"].toText()) && allWent;
        // Two failures are kept apart here. If the rankings fail but the percentages go through,
        // allWent is false and the board list is still emptied: the next run sends the rankings
        // again but not those boards. With no session shown in the app, both marks are cleared.
        step = 623;
        // Emptied once, after every app session got the changed boards, and kept while an
        // upload of them failed so that the next publication sends them again.
        if (!run.percentagesFailed() && Session.UpdatedBoards)
            Session.UpdatedBoards->EraseAllBoardNumbers();
    }
    // Reached after a refused connection as well, so a status window opened above does not stay
    // open.
    step = 624;
    if (showStatus)
        RankingsUpload::current().startTimerToUnload();
    // A refused connection or a failed upload leaves the results marked, so the final
    // standings of a session are not lost to one failure.
    if (allWent)
        Live.RankingsDirty = false;
}

} // namespace tally
