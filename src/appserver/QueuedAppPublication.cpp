/*
 * Ties the open session to its upload queue and to the background calls for players and finished
 * sessions. createUploadQueue must come first: without a queue, the methods that feed it do
 * nothing. Scores are held in memory until a pass ends, a run is asked for or the queue is
 * released, and are then written to the queue together. Queue runs are posted to the main loop,
 * with at most one posted and one under way. Players and finish calls do not pass through the
 * queue; they go through background callers of their own.
 */
#include "appserver/QueuedAppPublication.h"

#include "appserver/PassUploads.h"
#include "appserver/ProcessExternalUpdates.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"
#include "review/MatrixQueries.h"

namespace tally {

namespace {

// The movement names the lowest board of the rounds that name none.
int16_t lowestBoardOfMovement() {
    return GetBoardLimit(true);
}

// The sessions dialog carries app items as variants: each item's JSON object.
QVariantList variantsOf(const AppItemList& items) {
    QVariantList variants;
    variants.reserve(items.size());
    for (const AppItem& item : items)
        variants << item.toJson();
    return variants;
}

// The reverse of variantsOf; the two must change together, because rankings and percentages leave
// through one and come back through the other.
AppItemList itemsOf(const QVariantList& variants) {
    AppItemList items;
    items.reserve(variants.size());
    for (const QVariant& variant : variants)
        items << AppItem::fromJson(variant.toJsonObject());
    return items;
}

} // namespace

PublicationStatusServices::PublicationStatusServices(basAppServerCommunicator& communicator,
                                                     BoardResultsUpload& results,
                                                     AppSessionFinish& finish)
    : SessionAppUploadServices(communicator, lowestBoardOfMovement), m_results(results),
      m_finish(finish) {}

// Passing no IDs asks for every current result of the session. The item count is dropped, so the
// caller learns only whether the upload succeeded, and a session with nothing to send also answers
// false.
bool PublicationStatusServices::uploadBoardResults(const QString& guid) {
    int count = 0;
    return m_results.UploadBoardResults(true, true, guid, std::nullopt, count);
}

void PublicationStatusServices::finishAppSessions(const QString& guid) {
    m_finish.FinishAppSessions(true, guid);
}

PublicationStatusServices::~PublicationStatusServices() = default;

// Each call makes a new engine and keeps it in m_engine, because boardPercentages reads from the
// same scoring afterwards. The order matters: the database is scored first, then the session's
// ranking is collected, and only then can it be read.
QVariantList PublicationStatusServices::sessionRankings(const QString& guid) {
    m_engine = RankingsEngineFactory::current().create();
    // The member is empty now as well, so a following boardPercentages also gives an empty list
    // and not the figures of an earlier engine.
    if (!m_engine)
        return {};
    m_engine->score(OpenSession.SessionDatabase);
    m_engine->addRankingToCollection(guid);
    return variantsOf(m_engine->appRankings(guid));
}

AppRequestOutcome PublicationStatusServices::updateSessionRankings(const QString& clubNumber,
                                                                   const QString& password,
                                                                   const QString& guid,
                                                                   const QVariantList& rankings) {
    const AppCallResult result =
        communicator().UpdateSessionRankings(clubNumber, password, guid, itemsOf(rankings));
    return {result.accepted, result.programFailure};
}

// Does no scoring of its own: it relies on an earlier sessionRankings call and gives an empty list
// when there is no engine.
QVariantList PublicationStatusServices::boardPercentages(const QString& guid) {
    return m_engine ? variantsOf(m_engine->boardPercentages(guid, true)) : QVariantList();
}

bool PublicationStatusServices::updateBoardPercentages(const QString& clubNumber,
                                                       const QString& password, const QString& guid,
                                                       const QVariantList& percentages) {
    return communicator().UpdateBoardPercentages(clubNumber, password, guid, itemsOf(percentages));
}

// status only keeps references to results and finish, made right after it.
AppServerUploads::AppServerUploads(AppLinkSettings settings)
    : communicator(std::move(settings)), status(communicator, results, finish),
      deals(communicator, status, lowestBoardOfMovement), results(communicator, status),
      finish(communicator, status, SettingsBackgroundConnector(communicator)) {}

// The settings are copied into all three members; moving them into the first would leave the other
// two with emptied settings.
QueuedAppPublication::QueuedAppPublication(AppLinkSettings settings)
    : m_uploads(settings), m_players(settings), m_finishing(settings) {}

void QueuedAppPublication::createUploadQueue() {
    // A queue left from before is stopped before it is replaced, since a run under way may still
    // hold it through its own shared pointer.
    if (m_queue)
        m_queue->stop();
    m_queue = std::make_shared<cAppUploadQueue>(
        m_uploads.communicator, m_uploads.deals, m_uploads.results,
        SettingsConnector(m_uploads.communicator), OpenSessionUploadStore());
    // The two catch-up steps have separate try blocks, so a failure with the results does not keep
    // the collected items from being queued, and a TmError in either does not stop the session
    // from opening.
    try {
        QueueUnqueuedResults(*m_queue);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("QueueUnqueuedResults"), error));
    }
    try {
        QueueCollectedPassItems(*m_queue);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("QueueCollectedPassItems"), error));
    }
    // What an earlier run of the program left goes out now.
    if (m_queue->QueuePending())
        runQueueLater(false);
}

// The IDs are only noted in memory here; queueScoreCollections writes them to the queue later.
// Without a queue they are not noted at all.
void QueuedAppPublication::addScoreCollectionToQueue(const QStringList& resultIds,
                                                     const QString& sessionGuid) {
    if (m_queue)
        m_scores.push_back({resultIds, sessionGuid});
}

// An Awaited copy is marked as written ahead of its record's commit, which makes
// QueueCollectedPassItems check the pending marker before it queues the copy. Without a queue
// nothing is kept and there is no key.
std::optional<qint64> QueuedAppPublication::keepCollected(const PassAppItems& items,
                                                          RecordCommit commit) {
    return m_queue ? m_queue->KeepCollected(PassItemsToJson(items), commit == RecordCommit::Awaited)
                   : std::nullopt;
}

void QueuedAppPublication::confirmCollected(qint64 key) {
    if (m_queue)
        m_queue->ConfirmCollected(key);
}

void QueuedAppPublication::dropCollected(qint64 key) {
    if (m_queue)
        m_queue->DropCollected(key);
}

void QueuedAppPublication::queuePassItems(const PassAppItems& items, const QList<qint64>& kept) {
    if (!m_queue)
        return;
    // The held scores go first and in a step of their own. If QueuePassItems then throws, they are
    // already queued and are not added again.
    queueScoreCollections();
    QueuePassItems(*m_queue, items, kept);
}

void QueuedAppPublication::queueScoreCollections() {
    if (m_queue && !m_scores.empty())
        m_queue->AddScoreCollectionsToQueue(m_scores);
    // Reached only when the adding did not throw: after an error the collections stay in memory
    // for the next attempt.
    m_scores.clear();
}

void QueuedAppPublication::releaseUploadQueue() {
    // What waits for the closed session is not sent from the next one; the sends under way end.
    m_players.dropWaiting();
    m_finishing.dropWaiting();
    // Must come before the queue is reset, because without a queue the held scores would just be
    // cleared.
    queueScoreCollections();
    if (m_queue)
        m_queue->stop();
    // Gives up only this object's share: a run under way holds its own pointer, so the queue lives
    // until that run returns.
    m_queue.reset();
}

// The callback posts a run instead of working the queue off inside this call, which keeps the call
// a short step. Without a queue no row is read, so the flagged rows stay flagged.
bool QueuedAppPublication::processExternalUpdates(bool fromScoringProgram) {
    return m_queue &&
           ProcessExternalUpdates(fromScoringProgram, *m_queue, [this] { runQueueLater(false); });
}

// Scores still held in memory count as pending too, though the queue does not know of them yet.
bool QueuedAppPublication::queuePending() {
    return m_queue && (m_queue->QueuePending() || !m_scores.empty());
}

void QueuedAppPublication::initiateQueue(bool showStatus) {
    queueScoreCollections();
    runQueueLater(showStatus);
}

void QueuedAppPublication::runQueueLater(bool showStatus) {
    // Requests made while a run is posted merge into it, and the first one's `showStatus` holds:
    // after runQueueLater(false), an initiateQueue(true) before the main loop's turn still gives a
    // run without status.
    if (m_runPosted)
        return;
    m_runPosted = true;
    // From the main loop: a run inside another step's wait could meet the store whose sync that
    // wait awaits.
    WindowWait::later(
        &m_context,
        [this, showStatus] {
            // Cleared at the start and not at the end, so a request made during the run can post
            // another. That one finds m_queueRunning set and leaves only the m_runAfter mark.
            m_runPosted = false;
            if (m_queueRunning) {
                // The run under way may be the one of the session before it was closed and
                // opened again, sending an entry this queue holds too: this run follows it.
                m_runAfter = true;
                return;
            }
            // The queue is looked up when the run starts, not when it was posted, so the run
            // serves the session open at that time. The local pointer keeps the queue alive if
            // releaseUploadQueue resets m_queue during the run.
            const std::shared_ptr<cAppUploadQueue> queue = m_queue;
            if (!queue)
                return;
            m_queueRunning = true;
            // The error is logged and goes no further, so the lines below still run; with
            // m_queueRunning left set, every later run would only mark itself as following.
            try {
                queue->InitiateProcess(showStatus);
            } catch (const TmError& error) {
                WriteErrorLog(
                    ErrorLogText(QStringLiteral("cAppUploadQueue.InitiateProcess"), error));
            }
            m_queueRunning = false;
            // The mark is cleared as it is read, so several requests during one run give a single
            // follow-up. It is posted again and not looped, which lets the main loop have its
            // events in between.
            if (std::exchange(m_runAfter, false))
                runQueueLater(showStatus);
        });
}

// The empty GUID takes in every session shown in the app. The calls go over the communicator
// handed in by m_finishing, while their messages go to the status object shared with the other
// uploads.
void QueuedAppPublication::finishAppSessions(bool showStatus, std::function<void()> then) {
    m_finishing.add(
        QStringLiteral("FinishAppSessions"),
        [this, showStatus, then = std::move(then)](basAppServerCommunicator& communicator,
                                                   BackgroundAppCalls::Finished finished) {
            AppSessionFinish::FinishAppSessions(
                communicator, SettingsBackgroundConnector(communicator), m_uploads.status,
                showStatus, QString(), [then, finished] {
                    // The background call is reported as over before `then` runs, so the caller's
                    // next step does not find it still under way. `then` may be empty.
                    finished();
                    if (then)
                        then();
                });
        });
}

// SettingsConnector gives a function, and the second pair of brackets calls it at once. It
// connects the communicator that the queue also uses.
bool QueuedAppPublication::initializeCommunication(bool showStatus) {
    return SettingsConnector(m_uploads.communicator, showStatus)();
}

void QueuedAppPublication::uploadPlayers(const QList<PlayersTarget>& targets,
                                         const QString& origin) {
    m_players.add(
        QStringLiteral("Players uploaded (") + origin + QLatin1Char(')'),
        [targets, origin](basAppServerCommunicator& communicator,
                          BackgroundAppCalls::Finished finished) {
            struct Players {
                QString guid;
                AppItemList items;
            };
            // Taken now: the answers may come after the session database closed.
            std::vector<Players> uploads;
            // Each target becomes one upload, so two tables of the same session make two calls.
            // Reading waits until this work starts; releaseUploadQueue drops work that has not
            // started, so it does not read from the next session's database.
            for (const PlayersTarget& target : targets)
                uploads.push_back(
                    {target.sessionGuid,
                     GetPlayerCollection(target.sessionGuid, target.section, target.table)});
            SettingsBackgroundConnector(
                communicator)([&communicator, uploads, origin, finished](bool connected) {
                // Nothing is sent or logged without a connection, but `finished` is still called,
                // since that is what tells m_players that this work is over.
                if (!connected)
                    return finished();
                // One connection serves all targets, unlike the finish calls, which connect for
                // each session. `finished` follows the last answer.
                EachInTurn<Players>(
                    uploads,
                    [&communicator, origin](const Players& players, std::function<void()> next) {
                        // Only the player collection is passed; the null arguments leave the other
                        // collections out of the request.
                        communicator.InitializeSession(
                            GetClubNumber(), GetAppPassword(), players.guid, nullptr,
                            &players.items, nullptr, nullptr, nullptr,
                            [players, origin, next](const AppCallResult& result) {
                                WriteAppLog(QStringLiteral("Players uploaded (") + origin +
                                            QStringLiteral("); GUID=") + players.guid +
                                            QStringLiteral("; colplayers.count=") +
                                            QString::number(players.items.size()) +
                                            QStringLiteral("; success=") +
                                            BoolText(result.accepted));
                                // Called for a refused upload as well, so one failure does not
                                // stop the targets behind it.
                                next();
                            });
                    },
                    finished);
            });
        });
}

void QueuedAppPublication::showUploadStatusWindow(QWidget* owner) {
    frmAppUploadStatus::instance().showOver(owner);
}

void QueuedAppPublication::uploadNewSessions() {
    m_uploads.deals.UploadNewSessionToAppServer(true, true, true, true, true, QString());
}

void QueuedAppPublication::closeUploadStatusWindowLater() {
    // With no window loaded there is nothing to close, and none is opened for the purpose.
    if (frmAppUploadStatus* window = frmAppUploadStatus::loaded())
        window->StartTimerToUnload();
}

void QueuedAppPublication::closeUploadStatusWindow() {
    if (frmAppUploadStatus* window = frmAppUploadStatus::loaded())
        window->close();
}

void QueuedAppPublication::showSessionsDialogForNewSession(QWidget* owner) {
    // When the window is skipped the method ends here, and the sessions stay as they are stored.
    if (SkipUnanswerableWindow(QStringLiteral("The app sessions window"),
                               QStringLiteral("the sessions are published as stored")))
        return;
    frmSessionDetails dialog({&m_uploads.status, SessionOpenHooks::current().loadSectionTable},
                             owner);
    // Set before the dialog runs, so that it is already in place when the window opens.
    dialog.pubShowAtNewSession = true;
    RunModal(dialog);
}

} // namespace tally
