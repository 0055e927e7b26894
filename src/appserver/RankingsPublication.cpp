/*
 * Scores the open session, writes its live page and sends rankings and board percentages to the
 * app server, one publication at a time. Within begin everything the uploads need is taken into a
 * Run, so the callbacks that share it no longer read the session database. Next upload connects
 * and takes the sessions in turn, rankings before percentages, and end closes the run and starts
 * the request that waited. RankingsDirty and UpdatedBoards are the state shared with the rest of
 * the program: begin clears them once its collections are complete, and end marks them again after
 * a failure unless the session has closed.
 */
#include "appserver/RankingsPublication.h"

#include "appserver/AppServerConnection.h"
#include "appserver/BackgroundAppCalls.h"
#include "appserver/basAppServerCommunicator.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"

namespace tally {

namespace {

// The program's scoring engine, made on the session when it scores.
class ScoringEngine final : public RankingsEngine {
public:
    // Must come before the other calls: they all work on the engine made here. Scoring again
    // replaces that engine, and with it whatever it had collected.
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
    // Gives the scored engine, or raises ObjectVariableNotSet when score has not run, so a wrong
    // order of calls becomes an error that can be logged rather than a null access.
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

// The upload through the program's app-server client, on a connection of its own, and its
// status window.
class AppServerRankingsUpload final : public RankingsUpload {
public:
    void initializeCommunication(bool showStatus, std::function<void(bool)> done) override {
        SettingsBackgroundConnector(m_communicator, showStatus)(std::move(done));
    }
    void updateSessionRankings(const QString& clubNumber, const QString& password,
                               const QString& guid, const AppItemList& rankings,
                               std::function<void(bool, bool)> done) override {
        m_communicator.UpdateSessionRankings(clubNumber, password, guid, rankings,
                                             [done = std::move(done)](const AppCallResult& result) {
                                                 done(result.accepted, result.programFailure);
                                             });
    }
    void updateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const AppItemList& percentages,
                                std::function<void(bool)> done) override {
        // Only the acceptance is passed on here; unlike the rankings call, a failure of the client
        // itself is not told apart from a refused request.
        m_communicator.UpdateBoardPercentages(
            clubNumber, password, guid, percentages,
            [done = std::move(done)](const AppCallResult& result) { done(result.accepted); });
    }
    void showStatusWindow() override { frmAppUploadStatus::instance().showOver(nullptr); }
    void updateStatus(bool requestResult, const QString& newText, const QString& oldText,
                      bool programFailure) override {
        frmAppUploadStatus::instance().UpdateStatus(requestResult, newText, oldText,
                                                    programFailure);
    }
    void startTimerToUnload() override {
        // Without a loaded window there is nothing to close, and the call does nothing.
        if (frmAppUploadStatus* window = frmAppUploadStatus::loaded())
            window->StartTimerToUnload();
    }

private:
    basAppServerCommunicator m_communicator;
};

// Bits of the live-ranking setting. The page bit governs the other two: a value of 6 asks for the
// boards column and the percentages, yet writes no page because bit 1 is not set.
constexpr int kLivePage = 1;
constexpr int kBoardsColumn = 2;
constexpr int kPercentages = 4;

const QString kCrLf = QStringLiteral("\r\n");
const QString kDots = QStringLiteral(".....");

// What one app session gets: its rankings and the percentages of the changed boards, both
// taken from the engine when the publication began.
struct SessionStandings {
    QString guid;
    AppItemList rankings;
    AppItemList percentages;
};

// Logs an error met while the answers of an upload are handled: nobody waits for them to raise
// it to.
void logUploadError(const TmError& error, int16_t step) {
    WriteErrorLog(ErrorLogText(QStringLiteral("PublishRankings"), error, step));
}

} // namespace

RankingsEngineFactory& RankingsEngineFactory::fallback() {
    static ScoringEngines engines;
    return engines;
}

RankingsUpload& RankingsUpload::program() {
    // One object for the whole program, so every publication made with the default upload shares
    // its one communicator and connection.
    static AppServerRankingsUpload upload;
    return upload;
}

RankingsPublisher& RankingsPublisher::fallback() {
    // Publishes nothing: the program's own publication is passed to the shell at start-up.
    class NoPublication final : public RankingsPublisher {
    public:
        // The follower still runs, at once, so a caller that continues its work in `then` is not
        // left waiting.
        void publish(bool, StatusWindowAllowed, std::function<void()> then) override {
            if (then)
                then();
        }
    };
    static NoPublication none;
    return none;
}

// One publication's uploads: what they send, what they took from the session, and how far
// they got.
struct RankingsPublication::Run {
    explicit Run(RankingsUpload& to) : upload(to) {}

    RankingsUpload& upload;
    bool showStatus = false;
    std::vector<std::function<void()>> then;
    std::vector<SessionStandings> sessions;
    // The changed boards the percentages were taken from, put back when they did not all go.
    cUpdatedBoards boards;
    // Turns false at the first ranking or percentage upload that fails and stays false; an empty
    // collection sends nothing and does not count as a failure.
    bool allWent = true;
    // Kept apart from allWent because the changed boards go back only for failed percentages. If
    // one session's rankings are refused and all percentages are accepted, allWent is false and
    // this stays false: the rankings are due again, the boards are not.
    bool percentagesFailed = false;
    // Once set, end leaves RunningSession and OpenSession alone, as they may by then belong to
    // another session.
    bool sessionClosed = false;
    // The step last begun, written to the error log when handling an answer fails.
    int16_t step = 616;

    void status(bool ok, const QString& text, bool programFailure = false) const {
        if (showStatus)
            upload.updateStatus(ok, text, QString(), programFailure);
    }
};

RankingsPublication::RankingsPublication(RankingsUpload& upload, RankingsEngineFactory& engines)
    : m_upload(upload), m_engines(engines) {}

void RankingsPublication::publish(bool showStatus, StatusWindowAllowed statusWindowAllowed,
                                  std::function<void()> then) {
    std::vector<std::function<void()>> thens;
    // Empty followers are dropped here, so the loops that run them later need no test.
    if (then)
        thens.push_back(std::move(then));
    if (m_run) {
        // One publication uploads at a time; the requests meanwhile are made one that follows.
        if (!m_waiting)
            m_waiting = Waiting{};
        // Requests with showStatus false, true and false made during one upload become a single
        // request that shows the window, uses the last one's permission check and runs all three
        // followers in the order they came.
        m_waiting->showStatus = m_waiting->showStatus || showStatus;
        m_waiting->statusWindowAllowed = std::move(statusWindowAllowed);
        for (auto& waiting : thens)
            m_waiting->then.push_back(std::move(waiting));
        return;
    }
    begin(showStatus, statusWindowAllowed, std::move(thens));
}

void RankingsPublication::sessionClosed() {
    // Only a mark: the uploads under way go on to their end with the collections they already
    // hold.
    if (m_run)
        m_run->sessionClosed = true;
    // A publication waiting for the uploads of the closed session has nothing to score: its
    // followers run when those uploads end.
    if (m_waiting) {
        for (auto& then : m_waiting->then)
            m_run->then.push_back(std::move(then));
        m_waiting.reset();
    }
}

void RankingsPublication::begin(bool showStatus, const StatusWindowAllowed& statusWindowAllowed,
                                std::vector<std::function<void()>> then) {
    // Refers to `then` itself, so it serves only the early returns, before the followers are moved
    // into the run.
    const auto runThen = [&then] {
        for (const auto& follower : then)
            follower();
    };
    int16_t step = 601;
    try {
        const int liveRanking = GetEnableLiveRanking();
        const bool uploadToApp = GetAppPublication() && RunningSession.RankingsDirty;
        if (!(liveRanking & kLivePage) && !uploadToApp)
            return runThen();

        step = 611;
        const std::unique_ptr<RankingsEngine> engine = m_engines.create();
        // The change marks are untouched at this point, so the results stay due for a later
        // publication.
        if (!engine)
            return runThen();
        step = 612;
        engine->score(OpenSession.SessionDatabase);

        step = 613;
        // A setting of 5 writes the page with percentages (5 & 4) and without the boards column (5
        // & 2 is 0).
        if (liveRanking & kLivePage)
            engine->writeLiveRankingPage(liveRanking & kPercentages, liveRanking & kBoardsColumn);
        if (!uploadToApp)
            return runThen();

        step = 614;
        // A missing permission check counts as a refusal. Clearing showStatus also silences the
        // run's status texts and its closing timer.
        if (!statusWindowAllowed || !statusWindowAllowed())
            showStatus = false;
        else if (showStatus)
            m_upload.showStatusWindow();

        const auto run = std::make_shared<Run>(m_upload);
        run->showStatus = showStatus;
        run->then = std::move(then);
        step = 616;
        db::Recordset sessions = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1 ORDER BY "ID")"));
        for (; !sessions.eof(); sessions.moveNext()) {
            SessionStandings standings;
            standings.guid = sessions["GUID"].toText();
            step = 617;
            // The ranking has to be added to the engine's collection before appRankings can return
            // it for this session.
            engine->addRankingToCollection(standings.guid);
            step = 618;
            standings.rankings = engine->appRankings(standings.guid);
            step = 621;
            standings.percentages = engine->boardPercentages(standings.guid, false);
            run->sessions.push_back(std::move(standings));
        }
        // What changes from now on is marked afresh and goes with the next publication.
        if (OpenSession.UpdatedBoards)
            std::swap(run->boards, *OpenSession.UpdatedBoards);
        // Cleared only after every session's collections are taken: an error in the loop above
        // leaves both the flag and the changed boards as they were.
        RunningSession.RankingsDirty = false;
        // Set before the upload starts, because the connection may answer at once and end then
        // resets it. Set afterwards, it would hold a finished run and every later request would
        // wait behind it.
        m_run = run;
        step = 615;
        upload(run);
    } catch (const TmError& error) {
        throw RankingsPublicationError(error, step);
    }
}

void RankingsPublication::upload(const std::shared_ptr<Run>& run) {
    // The callbacks refer to this upload object and to the publication itself, so both must
    // outlive the last answer.
    RankingsUpload& uploads = m_upload;
    uploads.initializeCommunication(run->showStatus, [this, run, &uploads](bool connected) {
        if (!connected)
            return end(run, false);
        // Each path through a session has to reach `next`, also after an error or with nothing to
        // send. Otherwise end would not be called, the followers would not run and m_run would
        // block later publications.
        EachInTurn<SessionStandings>(
            run->sessions,
            [run, &uploads](const SessionStandings& session, std::function<void()> next) {
                // Runs after the rankings have been answered, skipped or failed, when the
                // enclosing call may have returned; it therefore holds copies of the session and
                // of `next`.
                const auto percentages = [run, &uploads, session, next] {
                    try {
                        run->step = 620;
                        run->status(true, GetText(774) + kDots);
                        run->step = 622;
                        if (session.percentages.isEmpty()) {
                            run->status(true, GetText(767) + kCrLf);
                            return next();
                        }
                        uploads.updateBoardPercentages(
                            GetClubNumber(), GetAppPassword(), session.guid, session.percentages,
                            [run, next](bool ok) {
                                run->status(ok, GetText(ok ? 760 : 770) + kCrLf);
                                run->percentagesFailed = run->percentagesFailed || !ok;
                                run->allWent = run->allWent && ok;
                                next();
                            });
                    } catch (const TmError& error) {
                        logUploadError(error, run->step);
                        run->allWent = false;
                        run->percentagesFailed = true;
                        next();
                    }
                };
                try {
                    run->step = 617;
                    run->status(true, GetText(773) + kDots);
                    run->step = 619;
                    if (session.rankings.isEmpty()) {
                        run->status(true, GetText(767) + kCrLf);
                        return percentages();
                    }
                    uploads.updateSessionRankings(
                        GetClubNumber(), GetAppPassword(), session.guid, session.rankings,
                        [run, percentages](bool ok, bool programFailure) {
                            run->status(ok, GetText(ok ? 760 : 770) + kCrLf, programFailure);
                            run->allWent = run->allWent && ok;
                            percentages();
                        });
                } catch (const TmError& error) {
                    // A failed ranking does not hold back the percentages of the same session, and
                    // percentagesFailed is left as it is.
                    logUploadError(error, run->step);
                    run->allWent = false;
                    percentages();
                }
            },
            [this, run] { end(run, true); });
    });
}

void RankingsPublication::end(const std::shared_ptr<Run>& run, bool connected) {
    run->step = 623;
    // A refused connection or a failed upload leaves the results marked, so the final
    // standings of a session are not lost to one failure; the changed boards stay for the next
    // publication while their percentages did not all go.
    if (!run->sessionClosed) {
        // The flag is only raised here, never cleared: after a success it may already be set again
        // by results that changed during the upload.
        if (!connected || !run->allWent)
            RunningSession.RankingsDirty = true;
        // Merged rather than swapped back, since UpdatedBoards may by now hold boards changed
        // during the upload. One session's failure puts back all boards of the run, including
        // those whose percentages reached other sessions.
        if ((!connected || run->percentagesFailed) && OpenSession.UpdatedBoards)
            OpenSession.UpdatedBoards->Merge(run->boards);
    }
    run->step = 624;
    if (run->showStatus) {
        // An error from the window is only logged, so that the followers and the waiting request
        // still get their turn.
        try {
            m_upload.startTimerToUnload();
        } catch (const TmError& error) {
            logUploadError(error, run->step);
        }
    }
    // Released before the followers run, so that a follower asking for a publication starts one
    // directly. The waiting request then stays until that new run ends, which is why m_run is
    // tested again below.
    m_run.reset();
    for (const auto& then : run->then)
        then();
    if (m_waiting && !m_run) {
        // Taken out before begin, which can come back into end when the connection answers at
        // once; a request still stored would then be started a second time.
        Waiting waiting = std::move(*m_waiting);
        m_waiting.reset();
        try {
            // The followers are passed as a copy, so they are still here to be run when begin
            // fails. The callers that asked have long returned, hence the log entry in place of an
            // exception.
            begin(waiting.showStatus, waiting.statusWindowAllowed, waiting.then);
        } catch (const RankingsPublicationError& error) {
            logUploadError(error, int16_t(error.step()));
            for (const auto& then : waiting.then)
                then();
        }
    }
}

} // namespace tally
