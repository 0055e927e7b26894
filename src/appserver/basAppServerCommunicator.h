#pragma once

#include "common/AppWire.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tally {

class AppLinkProcess;

// Where `applink` is and how long beyond the request time-out it may stay silent.
struct AppLinkSettings {
    QString program;
    std::chrono::milliseconds margin{5000};
};
// `applink` beside the running program.
AppLinkSettings DefaultAppLinkSettings();

// The program's road to the app server: each InitializeCommunication starts a new `applink`
// (the wrapper) and asks the server whether it answers; the request procedures use the wrapper
// that the latest one left, log refusals to the error log and answer whether the server
// accepted. The password travels in the requests only and is never logged.
class basAppServerCommunicator {
public:
    explicit basAppServerCommunicator(AppLinkSettings settings = DefaultAppLinkSettings());
    ~basAppServerCommunicator();

    static QString GetAppServerEndPointUrl(int16_t endPoint);
    static QString JoinServerErrors(const QStringList& errors);

    bool InitializeCommunication(const QString& clubNumber, const QString& password,
                                 const QString& address, bool showStatus, QString& replyText,
                                 QString& errorText);
    // The session's date and time go to the wrapper as a date and a time, never as regional text.
    bool CreateSession(const QString& clubNumber, const QString& password, const QString& guid,
                       const QString& name, const QDate& date, const QTime& time,
                       const QString& programVersion, QString& errorText);
    bool FinishSession(const QString& clubNumber, const QString& password, const QString& guid);
    // An absent list (nullptr) is not sent; an empty one is.
    bool InitializeSession(const QString& clubNumber, const QString& password, const QString& guid,
                           const AppItemList* sections, const AppItemList* players,
                           const AppItemList* handRecords, const AppItemList* boardAnalysis,
                           const AppItemList* movement, bool& programFailure);
    bool UpdateBoardResults(const QString& clubNumber, const QString& password, const QString& guid,
                            const AppItemList& results, bool& programFailure);
    bool UpdateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const AppItemList& percentages);
    bool UpdateSessionRankings(const QString& clubNumber, const QString& password,
                               const QString& guid, const AppItemList& rankings,
                               bool& programFailure);
    bool UpdateTDCall(const QString& clubNumber, const QString& password, const QString& guid,
                      const AppItemList& calls);

private:
    struct Request;
    // Sends one request; the reply, or a TmError.
    AppReply send(const Request& request);
    AppReply send(std::shared_ptr<AppLinkProcess> client, const Request& request);
    std::optional<bool> requestProcedure(const QString& procedure, const Request& request,
                                         int* mask, QString* errorText, bool* programFailure);
    // A request with one item list, followed by its app-log line with the list's count.
    bool countedRequest(const QString& procedure, Request request, const QString& list,
                        const AppItemList& items, const QString& appLogText, bool* programFailure);

    AppLinkSettings m_settings;
    // The wrapper: AppServerClient. Shared with the call that waits on it, so that a connection
    // opened while that call waits does not end the child under it.
    std::shared_ptr<AppLinkProcess> m_client;
    int16_t m_timeOut = 0;
};

} // namespace tally
