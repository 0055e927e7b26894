/*
 * Connects the sessions dialog's manual upload to the shared app upload status window, the
 * communicator and the session uploader. The uploader gets this object as its status receiver, so
 * its lines come back through updateStatus. A connection has to be made before an upload can reach
 * the server, because connecting is what gives the communicator its client.
 */
#include "appserver/SessionAppUploadServices.h"

#include "appserver/basAppServerCommunicator.h"
#include "appserver/frmAppUploadStatus.h"
#include "handrecords/DealAnalysis.h"

namespace tally {

// The evaluator factory is copied into m_createEvaluator before it is moved into m_upload, which
// holds because m_createEvaluator is declared first. m_upload just stores the reference to this
// object, which is still under construction here.
SessionAppUploadServices::SessionAppUploadServices(basAppServerCommunicator& communicator,
                                                   LowestBoardSource lowestBoard,
                                                   DealEvaluatorFactory createEvaluator)
    : m_communicator(communicator), m_createEvaluator(createEvaluator),
      m_upload(communicator, *this, std::move(lowestBoard), std::move(createEvaluator)) {}

void SessionAppUploadServices::showStatusWindow(QWidget* owner) {
    frmAppUploadStatus& window = frmAppUploadStatus::instance();
    window.intFrm = 1;
    window.showOver(owner);
}

void SessionAppUploadServices::updateStatus(bool requestResult, const QString& newText,
                                            const QString& oldText, bool programFailure) {
    frmAppUploadStatus::instance().UpdateStatus(requestResult, newText, oldText, programFailure);
}

void SessionAppUploadServices::startTimerToUnload() {
    frmAppUploadStatus::instance().StartTimerToUnload();
}

// Both texts are dropped here: with showStatus true the outcome is already written to the status
// window.
bool SessionAppUploadServices::initializeCommunication(const QString& clubNumber,
                                                       const QString& password, int16_t endPoint) {
    QString replyText;
    QString errorText;
    return m_communicator.InitializeCommunication(
        clubNumber, password, basAppServerCommunicator::GetAppServerEndPointUrl(endPoint), true,
        replyText, errorText);
}

void SessionAppUploadServices::uploadNewSession(const QString& guid,
                                                bool withHandRecordsAndAnalysis) {
    m_upload.UploadNewSessionToAppServer(true, true, true, withHandRecordsAndAnalysis,
                                         withHandRecordsAndAnalysis, guid);
}

// The empty optional makes the uploader build the list from the session's deals.
bool SessionAppUploadServices::uploadHandRecords(const QString& guid) {
    std::optional<AppItemList> items;
    int count = 0;
    return m_upload.UploadHandRecords(true, true, guid, items, count);
}

void SessionAppUploadServices::analyseMissingBoards(const QString& guid) {
    AnalyseMissingBoards(this, guid, 0, 0, m_createEvaluator);
}

bool SessionAppUploadServices::uploadBoardAnalysis(const QString& guid) {
    std::optional<AppItemList> items;
    int count = 0;
    return m_upload.UploadBoardAnalysis(true, true, guid, items, count);
}

} // namespace tally
