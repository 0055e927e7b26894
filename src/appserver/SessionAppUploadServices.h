#pragma once

// The manual upload of the sessions dialog on the app-server publication: the status members go
// to the shared app upload status window, the connection to the communicator, and the session,
// deal and analysis uploads to AppSessionUpload. Results, rankings, percentages and the closing
// of sessions are left to the subclass that adds them.

#include "appserver/UploadNewSessionToAppServer.h"
#include "database/SessionsDialog.h"

namespace tally {

class SessionAppUploadServices : public AppUploadServices {
public:
    SessionAppUploadServices(basAppServerCommunicator& communicator, LowestBoardSource lowestBoard,
                             DealEvaluatorFactory createEvaluator = CreateDealEvaluator);

    void showStatusWindow(QWidget* owner) override;
    void updateStatus(bool requestResult, const QString& newText, const QString& oldText,
                      bool programFailure) override;
    void startTimerToUnload() override;
    bool initializeCommunication(const QString& clubNumber, const QString& password,
                                 int16_t endPoint) override;
    void uploadNewSession(const QString& guid, bool withHandRecordsAndAnalysis) override;
    bool uploadHandRecords(const QString& guid) override;
    void analyseMissingBoards(const QString& guid) override;
    bool uploadBoardAnalysis(const QString& guid) override;

protected:
    basAppServerCommunicator& communicator() { return m_communicator; }
    AppSessionUpload& sessionUpload() { return m_upload; }

private:
    basAppServerCommunicator& m_communicator;
    DealEvaluatorFactory m_createEvaluator;
    AppSessionUpload m_upload;
};

} // namespace tally
