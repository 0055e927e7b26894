/*
 * Joins one app-server communicator to the deal, result and session-finish uploads, which live as
 * long as the publication, and to an upload queue that exists only between createUploadQueue and
 * releaseUploadQueue. Calls that need the queue do nothing while there is none, while finishing
 * sessions works without it. PublicationUploadQueue holds the publication and not the queue, so it
 * stays usable when one queue is dropped and another made.
 */
#include "shell/QueuedAppPublication.h"

#include "appserver/ProcessExternalUpdates.h"

namespace tally {

namespace {

// Deals and analyses are sent as queued; no movement is built here.
int16_t noLowestBoard() {
    return 0;
}

} // namespace

PublicationStatusServices::PublicationStatusServices(basAppServerCommunicator& communicator,
                                                     BoardResultsUpload& results,
                                                     AppSessionFinish& finish)
    : SessionAppUploadServices(communicator, noLowestBoard), m_results(results), m_finish(finish) {}

// The count is only there to receive the out parameter; the caller learns just success or failure.
bool PublicationStatusServices::uploadBoardResults(const QString& guid) {
    int count = 0;
    return m_results.UploadBoardResults(true, true, guid, std::nullopt, count);
}

void PublicationStatusServices::finishAppSessions(const QString& guid) {
    m_finish.FinishAppSessions(true, guid);
}

// m_status only keeps references to m_results and m_finish, made right after it.
QueuedAppPublication::QueuedAppPublication(AppLinkSettings settings)
    : m_communicator(std::move(settings)), m_status(m_communicator, m_results, m_finish),
      m_deals(m_communicator, m_status, noLowestBoard), m_results(m_communicator, m_status),
      m_finish(m_communicator, m_status, SettingsConnector(m_communicator)) {}

// A call while a queue exists builds the new one first and then destroys the old. The queue is
// handed the communicator and both uploads, and as the last member it is destroyed before them.
void QueuedAppPublication::createUploadQueue() {
    m_queue = std::make_unique<cAppUploadQueue>(m_communicator, m_deals, m_results,
                                                SettingsConnector(m_communicator));
}

void QueuedAppPublication::releaseUploadQueue() {
    m_queue.reset();
}

void QueuedAppPublication::processExternalUpdates(bool fromScoringProgram) {
    if (m_queue)
        ProcessExternalUpdates(fromScoringProgram, *m_queue);
}

// Without a queue nothing can be pending, so the answer is false.
bool QueuedAppPublication::queuePending() {
    return m_queue && m_queue->QueuePending();
}

void QueuedAppPublication::initiateQueue(bool showStatus) {
    if (m_queue)
        m_queue->InitiateProcess(showStatus);
}

// Passes an empty guid, where PublicationStatusServices::finishAppSessions passes on the guid it
// was given.
void QueuedAppPublication::finishAppSessions(bool showStatus) {
    m_finish.FinishAppSessions(showStatus, QString());
}

bool QueuedAppPublication::initializeCommunication(bool showStatus) {
    return fallback().initializeCommunication(showStatus);
}

PlayersUpload QueuedAppPublication::uploadSectionPlayers(const QString& sessionGuid,
                                                         int16_t section) {
    return fallback().uploadSectionPlayers(sessionGuid, section);
}

void QueuedAppPublication::showUploadStatusWindow(QWidget* owner) {
    fallback().showUploadStatusWindow(owner);
}

void QueuedAppPublication::uploadNewSessions() {
    fallback().uploadNewSessions();
}

void QueuedAppPublication::closeUploadStatusWindowLater() {
    fallback().closeUploadStatusWindowLater();
}

void QueuedAppPublication::closeUploadStatusWindow() {
    fallback().closeUploadStatusWindow();
}

void QueuedAppPublication::showSessionsDialogForNewSession(QWidget* owner) {
    fallback().showSessionsDialogForNewSession(owner);
}

// The queue is asked for at each call, because closing a session destroys it; results arriving
// without one are dropped silently.
void PublicationUploadQueue::addScoreCollectionToQueue(const QStringList& resultIds,
                                                       const QString& sessionGuid) {
    if (cAppUploadQueue* queue = m_publication.queue())
        queue->AddScoreCollectionToQueue(resultIds, sessionGuid);
}

void PublicationUploadQueue::initiateProcess(bool showStatus) {
    m_publication.initiateQueue(showStatus);
}

} // namespace tally
