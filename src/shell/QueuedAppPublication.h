#pragma once

// The app-server publication that works through the upload queue of the open session: the
// queue made and dropped with the session database, results changed outside forwarded, the
// queue worked off, and the sessions finished. What it does not do yet falls to the
// interface's fallback.

#include "appserver/AppServerConnection.h"
#include "appserver/BoardResultItems.h"
#include "appserver/FinishAppSessions.h"
#include "appserver/SessionAppUploadServices.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/basAppServerCommunicator.h"
#include "appserver/cAppUploadQueue.h"
#include "session/ReadPassServices.h"
#include "shell/ShellServices.h"

#include <memory>

namespace tally {

// The upload status window for the queue's and the finishing's reports. Rankings and
// percentages are the rankings publication's, never asked of this one.
class PublicationStatusServices final : public SessionAppUploadServices {
public:
    PublicationStatusServices(basAppServerCommunicator& communicator, BoardResultsUpload& results,
                              AppSessionFinish& finish);

    bool uploadBoardResults(const QString& guid) override;
    void finishAppSessions(const QString& guid) override;
    QVariantList sessionRankings(const QString&) override { return {}; }
    bool updateSessionRankings(const QString&, const QString&, const QString&, const QVariantList&,
                               bool&) override {
        return false;
    }
    QVariantList boardPercentages(const QString&) override { return {}; }
    bool updateBoardPercentages(const QString&, const QString&, const QString&,
                                const QVariantList&) override {
        return false;
    }

private:
    BoardResultsUpload& m_results;
    AppSessionFinish& m_finish;
};

class QueuedAppPublication final : public AppPublication {
public:
    explicit QueuedAppPublication(AppLinkSettings settings = DefaultAppLinkSettings());

    void createUploadQueue() override;
    void releaseUploadQueue() override;
    void processExternalUpdates(bool fromScoringProgram) override;
    bool queuePending() override;
    void initiateQueue(bool showStatus) override;
    void finishAppSessions(bool showStatus) override;

    bool initializeCommunication(bool showStatus) override;
    PlayersUpload uploadSectionPlayers(const QString& sessionGuid, int16_t section) override;
    void showUploadStatusWindow(QWidget* owner) override;
    void uploadNewSessions() override;
    void closeUploadStatusWindowLater() override;
    void closeUploadStatusWindow() override;
    void showSessionsDialogForNewSession(QWidget* owner) override;

    // The open session's queue; nullptr while no session database is open.
    cAppUploadQueue* queue() { return m_queue.get(); }

private:
    basAppServerCommunicator m_communicator;
    PublicationStatusServices m_status;
    AppSessionUpload m_deals;
    BoardResultsUpload m_results;
    AppSessionFinish m_finish;
    std::unique_ptr<cAppUploadQueue> m_queue;
};

// The read pass's results into the publication's queue.
class PublicationUploadQueue final : public AppUploadQueue {
public:
    explicit PublicationUploadQueue(QueuedAppPublication& publication)
        : m_publication(publication) {}
    void addScoreCollectionToQueue(const QStringList& resultIds,
                                   const QString& sessionGuid) override;
    void initiateProcess(bool showStatus) override;

private:
    QueuedAppPublication& m_publication;
};

} // namespace tally
