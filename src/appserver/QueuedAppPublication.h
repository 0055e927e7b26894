#pragma once

// The app-server publication that works through the upload queue of the open session: the
// queue made and dropped with the session database, results changed outside forwarded, the
// queue worked off, and the sessions finished; besides, the start of new sessions on the app
// server and the players sent as they are entered.

#include "appserver/AppPublication.h"
#include "appserver/AppServerConnection.h"
#include "appserver/BackgroundAppCalls.h"
#include "appserver/BoardResultItems.h"
#include "appserver/FinishAppSessions.h"
#include "appserver/RankingsPublication.h"
#include "appserver/SessionAppUploadServices.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/basAppServerCommunicator.h"
#include "appserver/cAppUploadQueue.h"
#include "session/ReadPassServices.h"

#include <QObject>
#include <memory>

namespace tally {

// The upload status window for the queue's, the finishing's and the sessions dialog's reports,
// and the sessions dialog's rankings and board percentages, scored anew by the installed
// scoring engine.
class PublicationStatusServices final : public SessionAppUploadServices {
public:
    PublicationStatusServices(basAppServerCommunicator& communicator, BoardResultsUpload& results,
                              AppSessionFinish& finish);
    ~PublicationStatusServices() override;

    bool uploadBoardResults(const QString& guid) override;
    void finishAppSessions(const QString& guid) override;
    QVariantList sessionRankings(const QString& guid) override;
    AppRequestOutcome updateSessionRankings(const QString& clubNumber, const QString& password,
                                            const QString& guid,
                                            const QVariantList& rankings) override;
    // Of every board, from the engine that scored the rankings last.
    QVariantList boardPercentages(const QString& guid) override;
    bool updateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const QVariantList& percentages) override;

private:
    BoardResultsUpload& m_results;
    AppSessionFinish& m_finish;
    std::unique_ptr<RankingsEngine> m_engine;
};

// The app-server uploads on one communicator made from the settings, with the status window
// for their reports; the lowest board of rounds that name none is the movement's.
struct AppServerUploads {
    explicit AppServerUploads(AppLinkSettings settings = DefaultAppLinkSettings());
    AppServerUploads(const AppServerUploads&) = delete;
    AppServerUploads& operator=(const AppServerUploads&) = delete;

    basAppServerCommunicator communicator;
    PublicationStatusServices status;
    AppSessionUpload deals;
    BoardResultsUpload results;
    AppSessionFinish finish;
};

// The app publication through the open session's upload queue; it also takes what the read
// pass and the corrections forward to the app server.
class QueuedAppPublication final : public AppPublication, public AppItemForwarder {
public:
    explicit QueuedAppPublication(AppLinkSettings settings = DefaultAppLinkSettings());

    void createUploadQueue() override;
    void releaseUploadQueue() override;
    bool processExternalUpdates(bool fromScoringProgram) override;
    bool queuePending() override;
    void initiateQueue(bool showStatus) override;
    void finishAppSessions(bool showStatus, std::function<void()> then = {}) override;

    bool initializeCommunication(bool showStatus) override;
    void uploadPlayers(const QList<PlayersTarget>& targets, const QString& origin) override;
    void showUploadStatusWindow(QWidget* owner) override;
    void uploadNewSessions() override;
    void closeUploadStatusWindowLater() override;
    void closeUploadStatusWindow() override;
    void showSessionsDialogForNewSession(QWidget* owner) override;

    // The open session's queue; nullptr while no session database is open.
    cAppUploadQueue* queue() { return m_queue.get(); }
    // Results for the queue, kept together until the next initiateQueue (or the release)
    // queues them in one store transaction: the store's result mark then never passes a
    // result whose entry is not stored.
    void addScoreCollectionToQueue(const QStringList& resultIds,
                                   const QString& sessionGuid) override;
    std::optional<qint64> keepCollected(const PassAppItems& items, RecordCommit commit) override;
    void confirmCollected(qint64 key) override;
    void dropCollected(qint64 key) override;
    void queuePassItems(const PassAppItems& items, const QList<qint64>& kept) override;
    void initiateProcess(bool showStatus) override { initiateQueue(showStatus); }

private:
    // Works the queue off after the caller (a timer tick, a read pass) has returned: the sends
    // wait for the server while the program's events go on, and the tick's timer must be
    // running again by then. Requests made before it ran are one run.
    void runQueueLater(bool showStatus);
    void queueScoreCollections();

    AppServerUploads m_uploads;
    // The players and the finishing of sessions, each on a connection of its own, so that
    // neither waits for the other nor for the queue.
    BackgroundAppCalls m_players;
    BackgroundAppCalls m_finishing;
    // Shared with a run under way, which outlives the session's close by its current send.
    std::shared_ptr<cAppUploadQueue> m_queue;
    QObject m_context; // drops a run not yet started with the publication
    bool m_runPosted = false;
    bool m_queueRunning = false;
    bool m_runAfter = false;
    std::vector<cAppUploadQueue::ScoreCollection> m_scores;
};

} // namespace tally
