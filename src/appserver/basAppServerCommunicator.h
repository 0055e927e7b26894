#pragma once

#include "appserver/AppLinkProcess.h"
#include "common/AppWire.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

class AppLinkProcess;
class TmError;

// What one request gave: whether the server accepted it, whether the client itself failed
// (error 48), and the reply's text or the joined error texts.
struct AppCallResult {
    bool replied = false; // the server answered: a failure without a reply leaves it false
    bool accepted = false;
    bool programFailure = false;
    QString replyText;
    QString errorText;
};
using AppCallDone = std::function<void(const AppCallResult&)>;

// Where `applink` is, how long beyond the request time-out it may stay silent, and how much
// longer its first call may take while it starts.
struct AppLinkSettings {
    QString program;
    std::chrono::milliseconds margin{5000};
    std::chrono::milliseconds startAllowance{AppLinkProcess::kStartAllowance};
};
// `applink` beside the running program.
AppLinkSettings DefaultAppLinkSettings();

// The program's road to the app server: each InitializeCommunication starts a new `applink`
// (the wrapper) and asks the server whether it answers; the request procedures use the wrapper
// that the latest one left, log refusals to the error log and answer whether the server
// accepted. The password travels in the requests only and is never logged.
// Each request comes in two forms: one that waits for the answer while the program's events go
// on, and one that returns at once and hands the result to its callback from the event loop
// (or at once, when the request cannot be sent), so that a timer's work never waits on the
// network. One request at a time per communicator: a caller that sends in the background keeps
// a communicator of its own.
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
    // An absent list (nullptr) is not sent; an empty one is. These three give the whole result:
    // whether the server accepted, and whether a failure was the program's own.
    AppCallResult InitializeSession(const QString& clubNumber, const QString& password,
                                    const QString& guid, const AppItemList* sections,
                                    const AppItemList* players, const AppItemList* handRecords,
                                    const AppItemList* boardAnalysis, const AppItemList* movement);
    AppCallResult UpdateBoardResults(const QString& clubNumber, const QString& password,
                                     const QString& guid, const AppItemList& results);
    bool UpdateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const AppItemList& percentages);
    AppCallResult UpdateSessionRankings(const QString& clubNumber, const QString& password,
                                        const QString& guid, const AppItemList& rankings);
    bool UpdateTDCall(const QString& clubNumber, const QString& password, const QString& guid,
                      const AppItemList& calls);

    // The background forms.
    void InitializeCommunication(const QString& clubNumber, const QString& password,
                                 const QString& address, bool showStatus, AppCallDone done);
    void FinishSession(const QString& clubNumber, const QString& password, const QString& guid,
                       AppCallDone done);
    void InitializeSession(const QString& clubNumber, const QString& password, const QString& guid,
                           const AppItemList* sections, const AppItemList* players,
                           const AppItemList* handRecords, const AppItemList* boardAnalysis,
                           const AppItemList* movement, AppCallDone done);
    void UpdateSessionRankings(const QString& clubNumber, const QString& password,
                               const QString& guid, const AppItemList& rankings, AppCallDone done);
    void UpdateBoardPercentages(const QString& clubNumber, const QString& password,
                                const QString& guid, const AppItemList& percentages,
                                AppCallDone done);

private:
    struct Request;
    struct Connecting;
    using ReplyDone = std::function<void(const AppReply* reply, const TmError* error)>;
    // Sends one request; `done` gets the reply or the error.
    void send(const std::shared_ptr<AppLinkProcess>& client, const Request& request,
              ReplyDone done);
    // Sends a request and logs a refusal or a failure; `mask` is InitializeSession's step
    // mask, 0 for the others.
    void requestProcedure(const QString& procedure, const Request& request, int mask,
                          AppCallDone done);
    // A request with one item list, followed by its app-log line with the list's count.
    void countedRequest(const QString& procedure, Request request, const QString& list,
                        const AppItemList& items, const QString& appLogText, AppCallDone done);
    void setProperty(const std::shared_ptr<Connecting>& run, size_t index);
    void askAlive(const std::shared_ptr<Connecting>& run);
    void connectFailed(const std::shared_ptr<Connecting>& run, const TmError& error);
    // Waits for a background request while the program's events go on.
    AppCallResult waitFor(const std::function<void(AppCallDone)>& start);
    // The wrapper the next requests use; the one it replaces ends once the event that replaced
    // it is handled, not under a call that still reads from it.
    void replaceClient(std::shared_ptr<AppLinkProcess> client);

    AppLinkSettings m_settings;
    // The wrapper: AppServerClient.
    std::shared_ptr<AppLinkProcess> m_client;
    // Wrappers replaced while a call on them waited: they end with the communicator, or once
    // that call is over and another wrapper is made.
    std::vector<std::shared_ptr<AppLinkProcess>> m_replaced;
    int16_t m_timeOut = 0;
};

} // namespace tally
