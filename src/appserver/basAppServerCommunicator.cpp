/*
 * Talks to the app server through a separate client process, sending it JSON calls and taking the
 * answers in callbacks. Connecting creates a new client, sets its properties one after another and
 * ends with a keep-alive request; the other calls build a Request that goes through
 * requestProcedure and send to the current client. The blocking forms wrap callback work in
 * waitFor, which keeps handling the program's events, so other code can run meanwhile. Connecting
 * sets m_client and m_timeOut, and the later requests depend on both.
 */
#include "appserver/basAppServerCommunicator.h"

#include "appserver/AppLinkProcess.h"
#include "appserver/WaitForResult.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>

namespace tally {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kModule = QStringLiteral("basAppServerCommunicator.");

enum class Scheme { Http, Https };

// The address of an end point's host: the scheme, the host, the port unless the host names its
// own ("host:port") or there is none, and the path.
QString endPointAddress(Scheme scheme, const QString& host, int port, bool withPath) {
    QString address =
        (scheme == Scheme::Http ? QStringLiteral("http://") : QStringLiteral("https://"));
    address += host;
    // Host "club" with port 9001 gets ":9001" added, while "club:8443" keeps its own port. In
    // "club:abc" the part after the colon does not read as a number from 0 to 65535, so it does
    // not count as a port and one is still added.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    bool ownPort = false;
    if (colon > 0)
        host.mid(colon + 1).toUShort(&ownPort);
    if (port > 0 && !ownPort)
        address += QLatin1Char(':') + QString::number(port);
    if (withPath)
        address += QLatin1Char('/');
    return address;
}

// An empty list gives an empty array, which differs from a list that is not in the request at all.
QJsonArray itemsJson(const AppItemList& items) {
    QJsonArray array;
    for (const AppItem& item : items)
        array.append(item.toJson());
    return array;
}

} // namespace

// One call in the form the client takes: an operation name, plain texts and named lists. The lists
// are turned into JSON when they are added, so the request does not refer to the caller's items
// afterwards.
struct basAppServerCommunicator::Request {
    QString operation;
    QJsonObject texts;
    QJsonObject lists;

    Request(QString op, const QString& clubNumber, const QString& password, const QString& guid)
        : operation(std::move(op)) {
        texts.insert(QStringLiteral("ClubNumber"), clubNumber);
        texts.insert(QStringLiteral("Password"), password);
        // A null GUID leaves the key out, as in the keep-alive request; an empty string that is
        // not null is still sent.
        if (!guid.isNull())
            texts.insert(QStringLiteral("SessionGUID"), guid);
    }
    void addList(const QString& name, const AppItemList& items) {
        lists.insert(name, itemsJson(items));
    }
};

// The program is looked for in the application's own directory, whatever the current directory is.
AppLinkSettings DefaultAppLinkSettings() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("applink")),
            std::chrono::milliseconds(5000)};
}

basAppServerCommunicator::basAppServerCommunicator(AppLinkSettings settings)
    : m_settings(std::move(settings)) {}

basAppServerCommunicator::~basAppServerCommunicator() = default;

// Number 1 takes no notice of the alternative setting. With it, number 2 loses both port and path,
// and number 3 changes from port 9001 to 80. A port named in the host setting wins over these. An
// unknown number gives a null string, not an error.
QString basAppServerCommunicator::GetAppServerEndPointUrl(int16_t endPoint) {
    const bool alternative = GetAltServerPort();
    switch (endPoint) {
    case 1:
        return endPointAddress(Scheme::Http, GetTestServerHost(), 9009, true);
    case 2:
        return alternative ? endPointAddress(Scheme::Https, GetTestServiceHost(), 0, false)
                           : endPointAddress(Scheme::Https, GetTestServiceHost(), 9000, true);
    case 3:
        return endPointAddress(Scheme::Https, GetProductionHost(), alternative ? 80 : 9001, true);
    default:
        return {};
    }
}

// "A" and "B" become "1. A" and "2. B", each closed by CR LF; no errors give an empty text. The
// session upload finds the server's code by counting back from that ending, so a change of the
// format here changes what it reads.
QString basAppServerCommunicator::JoinServerErrors(const QStringList& errors) {
    QString joined;
    for (qsizetype i = 0; i < errors.size(); ++i)
        joined += QString::number(i + 1) + QStringLiteral(". ") + errors.at(i) + kCrLf;
    return joined;
}

// Swaps in a new client without ending one that still waits for an answer. Busy clients are parked
// in m_replaced and looked at again at the next replacement, so one that has become idle may stay
// there until then.
void basAppServerCommunicator::replaceClient(std::shared_ptr<AppLinkProcess> client) {
    std::vector<std::shared_ptr<AppLinkProcess>> ended;
    std::erase_if(m_replaced, [&ended](std::shared_ptr<AppLinkProcess>& replaced) {
        if (replaced->busy())
            return false;
        ended.push_back(std::move(replaced));
        return true;
    });
    if (m_client) {
        if (m_client->busy())
            m_replaced.push_back(std::move(m_client));
        else
            ended.push_back(std::move(m_client));
    }
    // The ended clients are kept alive by the queued call below. Without an application object
    // there is no queue to put it in, and they are released when this method returns.
    m_client = std::move(client);
    // A wrapper may be replaced from inside the handling of its own answer: it ends after it.
    if (!ended.empty() && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [ended = std::move(ended)] {}, Qt::QueuedConnection);
}

// Hands a request to the given client and reports through `done`, with either a reply or an error
// and the other pointer null. Both point to short-lived objects, so a receiver must copy what it
// wants to keep. `done` may run before this method returns, as it does when there is no client.
void basAppServerCommunicator::send(const std::shared_ptr<AppLinkProcess>& client,
                                    const Request& request, ReplyDone done) {
    if (!client) {
        const TmError error(
            ErrorNumber::ObjectVariableNotSet,
            QStringLiteral("Object variable not set: no connection to the app server"));
        done(nullptr, &error);
        return;
    }
    // Copied because the callback can run after the caller's request is gone.
    const QString operation = request.operation;
    try {
        // The limit is the time-out plus the margin, a negative time-out counting as 0: a value of
        // 30 gives 30 seconds and the margin. The client was given the same time-out as a
        // property, so the margin leaves room for its own report to arrive.
        client->start({{QStringLiteral("Call"), request.operation},
                       {QStringLiteral("Texts"), request.texts},
                       {QStringLiteral("Lists"), request.lists}},
                      std::chrono::seconds(std::max<int16_t>(m_timeOut, 0)) + m_settings.margin,
                      [operation, done](const AppLinkOutcome& outcome) {
                          if (outcome.error) {
                              done(nullptr, &*outcome.error);
                              return;
                          }
                          // Declared outside the try block so that `done` can be called after it;
                          // an exception from `done` is then not taken for a malformed reply.
                          std::optional<AppReply> reply;
                          try {
                              reply = AppReply::fromJson(
                                  outcome.answer->value(QStringLiteral("Reply")).toObject());
                          } catch (const TmError& error) {
                              // The parsing error is replaced by one with the link-protocol
                              // number, and the operation's name is put in front of its
                              // description.
                              const TmError malformed(
                                  AppCallError::LinkProtocol,
                                  QStringLiteral("%1: %2").arg(operation, error.description()));
                              done(nullptr, &malformed);
                              return;
                          }
                          done(&*reply, nullptr);
                      });
    } catch (const TmError& error) {
        // A start that throws ends in the same callback as a call that fails later, so the callers
        // need a single failure path.
        done(nullptr, &error);
    }
}

// Turns callback work into a blocking call. `start` runs inside this call, which is why the
// callers may capture their arguments by reference; whatever is needed when the answer comes has
// to be copied further down.
AppCallResult basAppServerCommunicator::waitFor(const std::function<void(AppCallDone)>& start) {
    // Left without the answer: the program is ending. The call fails as a silent one does.
    return WaitForResult<AppCallResult>(WaitKind::AppCall, start,
                                        [this] {
                                            // An outcome that abandon hands over at once is still
                                            // used, since WaitForResult reads the result after
                                            // this function; otherwise the default result is
                                            // returned.
                                            if (m_client)
                                                m_client->abandon();
                                        })
        .value_or(AppCallResult{});
}

// One InitializeCommunication under way: its step, for the error-log line, and the properties
// still to set on the new wrapper before the keep-alive request.
struct basAppServerCommunicator::Connecting {
    // The step is the number that goes to the error log if setting this property fails.
    struct Property {
        int step;
        QString name;
        QJsonValue value;
    };
    // Copies, since the caller's strings may be gone by the time the keep-alive request is built.
    QString clubNumber;
    QString password;
    bool showStatus = false;
    AppCallDone done;
    // The client of this run. Another connection may replace m_client while this one is under way,
    // and the run still goes on with its own client.
    std::shared_ptr<AppLinkProcess> client;
    std::vector<Property> properties;
    int step = 0;
};

bool basAppServerCommunicator::InitializeCommunication(const QString& clubNumber,
                                                       const QString& password,
                                                       const QString& address, bool showStatus,
                                                       QString& replyText, QString& errorText) {
    const AppCallResult result = waitFor([&](AppCallDone done) {
        InitializeCommunication(clubNumber, password, address, showStatus, std::move(done));
    });
    // One of the two texts is written; the other keeps what the caller had in it.
    if (result.accepted)
        replyText = result.replyText;
    else
        errorText = result.errorText;
    return result.accepted;
}

// Starts a connection that goes on from callback to callback: new client, properties through
// setProperty, askAlive, then `done`. An error on the way leads to connectFailed, which calls
// `done` in its place, so the caller gets an answer in both cases.
void basAppServerCommunicator::InitializeCommunication(const QString& clubNumber,
                                                       const QString& password,
                                                       const QString& address, bool showStatus,
                                                       AppCallDone done) {
    const auto run = std::make_shared<Connecting>();
    run->clubNumber = clubNumber;
    run->password = password;
    run->showStatus = showStatus;
    run->done = std::move(done);
    try {
        if (showStatus)
            frmAppUploadStatus::instance().UpdateStatus(
                true, GetText(769) + QStringLiteral("....."), {}, false);
        run->step = 1;
        // Created before the old client is replaced: if this throws, the old one stays in use.
        // After the replacement the new client remains the current one even when the connection
        // then fails.
        run->client = std::make_shared<AppLinkProcess>(m_settings.program, m_settings.startAllowance);
        replaceClient(run->client);
        run->step = 2;
        // Read again for each connection, so a changed setting takes effect at the next one; until
        // then send works with the value stored here.
        m_timeOut = GetTimeOut();
        // Sent in this order, with the end point and the time-out under step 2 and the logging
        // under step 3.
        run->properties = {
            {2, QStringLiteral("EndPoint"), address},
            {2, QStringLiteral("TimeOutInSeconds"), int(m_timeOut)},
            {3, QStringLiteral("Logging"), ProgramStatus.AppLogMode},
            {3, QStringLiteral("LoggingPath"), GetLogFileLocation() + QLatin1Char('/')}};
    } catch (const TmError& error) {
        connectFailed(run, error);
        return;
    }
    // Outside the try block, because setProperty reports its own failures.
    setProperty(run, 0);
}

// Sets one property and goes on to the next from its answer, so two are not under way at once
// within a run. With the four entries, indexes 0 to 3 are sent and index 4 ends the chain with the
// keep-alive request.
void basAppServerCommunicator::setProperty(const std::shared_ptr<Connecting>& run, size_t index) {
    if (index == run->properties.size()) {
        askAlive(run);
        return;
    }
    const Connecting::Property& property = run->properties[index];
    run->step = property.step;
    try {
        // The margin alone is the limit here, without the time-out that send adds for requests.
        // The callback shares ownership of the run but holds a plain `this`, so the communicator
        // must still exist when the answer comes.
        run->client->start({{QStringLiteral("Call"), QStringLiteral("Set")},
                            {QStringLiteral("Property"), property.name},
                            {QStringLiteral("Value"), property.value}},
                           m_settings.margin, [this, run, index](const AppLinkOutcome& outcome) {
                               if (outcome.error)
                                   connectFailed(run, *outcome.error);
                               else
                                   setProperty(run, index + 1);
                           });
    } catch (const TmError& error) {
        connectFailed(run, error);
    }
}

void basAppServerCommunicator::askAlive(const std::shared_ptr<Connecting>& run) {
    run->step = 4;
    const Request request(QStringLiteral("IsSessionAlive"), run->clubNumber, run->password,
                          QString());
    // Step 5 stands for the wait: an error without a reply is logged with it, while 6 and 7 mark
    // an accepting and a refusing reply.
    run->step = 5;
    send(run->client, request, [this, run](const AppReply* reply, const TmError* error) {
        if (error) {
            connectFailed(run, *error);
            return;
        }
        AppCallResult result;
        // Covers the log and the status window as well: a TmError raised there makes the
        // connection count as failed, even if the server accepted.
        try {
            if (reply->success) {
                run->step = 6;
                result.accepted = true;
                result.replyText = reply->replyText;
                if (run->showStatus)
                    frmAppUploadStatus::instance().UpdateStatus(true, GetText(760) + kCrLf, {},
                                                                false);
            } else {
                // A refusal is an answer and does not go through connectFailed: it is logged and
                // shown here, without a message box, and `done` gets the joined server errors.
                run->step = 7;
                result.errorText = JoinServerErrors(reply->errors);
                WriteErrorLog(
                    ErrorLogText(kModule + QStringLiteral("InitializeCommunication error"), 0,
                                 result.errorText, run->step));
                if (run->showStatus)
                    frmAppUploadStatus::instance().UpdateStatus(
                        false,
                        GetText(770) + QStringLiteral(". Server error = ") + kCrLf +
                            result.errorText,
                        {}, false);
            }
        } catch (const TmError& statusError) {
            connectFailed(run, statusError);
            return;
        }
        // Outside the try block, so that an error raised by `done` cannot lead to connectFailed
        // and a second call of `done`.
        run->done(result);
    });
}

// The common end of a connection that broke off: logs the step reached, tells the user and hands
// the error's description to `done`. It leaves m_client as it is.
void basAppServerCommunicator::connectFailed(const std::shared_ptr<Connecting>& run,
                                             const TmError& error) {
    WriteErrorLog(
        ErrorLogText(kModule + QStringLiteral("InitializeCommunication error"), error, run->step));
    // The message box appears for these two numbers even when showStatus is false; other errors go
    // to the log and, if wanted, the status window.
    if (error.number() == 424 || error.number() == ErrorNumber::CannotCreateObject)
        Notice(error.description() + QStringLiteral("\r") + GetText(1141) +
                   QStringLiteral("\rError number: ") + QString::number(error.number()),
               PromptIcon::Critical);
    // The last argument is true for LibraryMissing alone, so the window can tell a failure of the
    // client from other errors.
    if (run->showStatus)
        frmAppUploadStatus::instance().UpdateStatus(false,
                                                    GetText(770) +
                                                        QStringLiteral(" (error %1; desc=%2)")
                                                            .arg(error.number())
                                                            .arg(error.description()) +
                                                        kCrLf,
                                                    {},
                                                    error.number() == AppCallError::LibraryMissing);
    AppCallResult result;
    result.errorText = error.description();
    run->done(result);
}

// Sends a request and logs a refusal or a failure. `mask` is InitializeSession's step mask,
// shown in its error-log line; 0 for the other requests.
void basAppServerCommunicator::requestProcedure(const QString& procedure, const Request& request,
                                                int mask, AppCallDone done) {
    // The step number is logged for InitializeSession alone, as the other requests have no lists
    // to tell apart.
    const bool masked = procedure == QLatin1String("InitializeSession");
    // Captures copies, as it is used when the answer arrives, possibly after this method has
    // returned.
    const auto logLine = [procedure, masked](int step, const QString& text) {
        QString line = QStringLiteral("Proc=") + kModule + procedure;
        if (masked)
            line += QStringLiteral("; ETID=") + QString::number(step);
        WriteErrorLog(line + QStringLiteral("; Error=") + text);
    };
    // The five lists take the values 1 to 16, so 32 does not collide with them. Hand records alone
    // have mask 4: 36 is logged when the call ended in an error, and 100 (36 + 64) when the server
    // refused.
    mask += 32;
    send(m_client, request, [logLine, mask, done](const AppReply* reply, const TmError* error) {
        AppCallResult result;
        if (error) {
            result.errorText = error->description() + QStringLiteral("; Error number= ") +
                               QString::number(error->number());
            // Set for this one number; with another error the request has failed, but the client
            // is not blamed.
            result.programFailure = error->number() == AppCallError::LibraryMissing;
            logLine(mask, result.errorText);
        } else {
            // True for a refusal too. It tells an answer of the server from a call that got none,
            // which countedRequest needs to decide on its app-log line.
            result.replied = true;
            result.accepted = reply->success;
            result.replyText = reply->replyText;
            if (!reply->success) {
                result.errorText = JoinServerErrors(reply->errors);
                logLine(mask + 64, result.errorText);
            }
        }
        // Reached on both paths, after the error log is written.
        done(result);
    });
}

bool basAppServerCommunicator::CreateSession(const QString& clubNumber, const QString& password,
                                             const QString& guid, const QString& name,
                                             const QDate& date, const QTime& time,
                                             const QString& programVersion, QString& errorText) {
    Request request(QStringLiteral("CreateSession"), clubNumber, password, guid);
    request.texts.insert(QStringLiteral("SessionName"), name);
    // Date and time go as text in a fixed form that does not depend on the locale: year, month and
    // day in ISO order, and half past seven in the evening as 19:30:00.
    request.texts.insert(QStringLiteral("Date"), date.toString(Qt::ISODate));
    request.texts.insert(QStringLiteral("Time"), time.toString(QStringLiteral("HH:mm:ss")));
    request.texts.insert(QStringLiteral("ProgramVersion"), programVersion);
    const AppCallResult result = waitFor([&](AppCallDone done) {
        requestProcedure(QStringLiteral("CreateSession"), request, 0, std::move(done));
    });
    // Left untouched on success. After a refusal it holds the joined server errors, from whose end
    // the session upload reads the code.
    if (!result.accepted)
        errorText = result.errorText;
    return result.accepted;
}

// The result's text is dropped here, so the reason for a false has to be looked up in the error
// log.
bool basAppServerCommunicator::FinishSession(const QString& clubNumber, const QString& password,
                                             const QString& guid) {
    return waitFor([&](AppCallDone done) {
               FinishSession(clubNumber, password, guid, std::move(done));
           })
        .accepted;
}

void basAppServerCommunicator::FinishSession(const QString& clubNumber, const QString& password,
                                             const QString& guid, AppCallDone done) {
    requestProcedure(QStringLiteral("FinishSession"),
                     Request(QStringLiteral("FinishSession"), clubNumber, password, guid), 0,
                     std::move(done));
}

// The lists are turned into JSON while the request is built, before the wait begins; the pointers
// are not used after that.
AppCallResult basAppServerCommunicator::InitializeSession(
    const QString& clubNumber, const QString& password, const QString& guid,
    const AppItemList* sections, const AppItemList* players, const AppItemList* handRecords,
    const AppItemList* boardAnalysis, const AppItemList* movement) {
    return waitFor([&](AppCallDone done) {
        InitializeSession(clubNumber, password, guid, sections, players, handRecords, boardAnalysis,
                          movement, std::move(done));
    });
}

// A null list is left out of the request and the mask; an empty one is sent as an empty array and
// counts in the mask.
void basAppServerCommunicator::InitializeSession(const QString& clubNumber, const QString& password,
                                                 const QString& guid, const AppItemList* sections,
                                                 const AppItemList* players,
                                                 const AppItemList* handRecords,
                                                 const AppItemList* boardAnalysis,
                                                 const AppItemList* movement, AppCallDone done) {
    Request request(QStringLiteral("InitializeSession"), clubNumber, password, guid);
    int mask = 0;
    // The order fixes the numbers in the error log: sections 1, players 2, hand records 4, board
    // analysis 8, movement 16. Sections sent with players give 3.
    const std::pair<const AppItemList*, const char*> lists[] = {{sections, "Sections"},
                                                                {players, "Players"},
                                                                {handRecords, "HandRecords"},
                                                                {boardAnalysis, "BoardAnalysis"},
                                                                {movement, "Movement"}};
    int bit = 1;
    for (const auto& [items, name] : lists) {
        if (items) {
            mask += bit;
            request.addList(QString::fromLatin1(name), *items);
        }
        // Doubled for a missing list as well, so that each value stays tied to its position.
        bit *= 2;
    }
    requestProcedure(QStringLiteral("InitializeSession"), request, mask, std::move(done));
}

// Goes straight to requestProcedure, so unlike the counted requests it writes no app-log line. The
// whole result is returned, which lets the caller tell a refusal from a missing answer.
AppCallResult basAppServerCommunicator::UpdateBoardResults(const QString& clubNumber,
                                                           const QString& password,
                                                           const QString& guid,
                                                           const AppItemList& results) {
    Request request(QStringLiteral("UpdateBoardResults"), clubNumber, password, guid);
    request.addList(QStringLiteral("Items"), results);
    return waitFor([&](AppCallDone done) {
        requestProcedure(QStringLiteral("UpdateBoardResults"), request, 0, std::move(done));
    });
}

// Sends a request with one list and adds an app-log line for it. appLogText needs the places %1
// for the GUID, %2 for the number of items and %3 for the success. The request is taken by value
// because the list is added to it here.
void basAppServerCommunicator::countedRequest(const QString& procedure, Request request,
                                              const QString& list, const AppItemList& items,
                                              const QString& appLogText, AppCallDone done) {
    request.addList(list, items);
    // GUID and count are taken out now, because the answer can come when the request and the items
    // no longer exist.
    const QString guid = request.texts.value(QStringLiteral("SessionGUID")).toString();
    const qsizetype count = items.size();
    requestProcedure(
        procedure, request, 0, [appLogText, guid, count, done](const AppCallResult& result) {
            // No app-log line after an error without a reply.
            if (result.replied)
                WriteAppLog(appLogText.arg(guid).arg(count).arg(BoolText(result.accepted)));
            done(result);
        });
}

// Keeps just the yes or no of the result; the callback form hands over all of it.
bool basAppServerCommunicator::UpdateBoardPercentages(const QString& clubNumber,
                                                      const QString& password, const QString& guid,
                                                      const AppItemList& percentages) {
    return waitFor([&](AppCallDone done) {
               UpdateBoardPercentages(clubNumber, password, guid, percentages, std::move(done));
           })
        .accepted;
}

void basAppServerCommunicator::UpdateBoardPercentages(const QString& clubNumber,
                                                      const QString& password, const QString& guid,
                                                      const AppItemList& percentages,
                                                      AppCallDone done) {
    countedRequest(
        QStringLiteral("UpdateBoardPercentages"),
        Request(QStringLiteral("UpdateBoardPercentages"), clubNumber, password, guid),
        QStringLiteral("Items"), percentages,
        QStringLiteral(
            "Board percentages uploaded; GUID=%1; boardpercentages.count=%2; success=%3"),
        std::move(done));
}

// Returns the whole result, so the caller also gets the error text and can see whether a reply
// came.
AppCallResult basAppServerCommunicator::UpdateSessionRankings(const QString& clubNumber,
                                                              const QString& password,
                                                              const QString& guid,
                                                              const AppItemList& rankings) {
    return waitFor([&](AppCallDone done) {
        UpdateSessionRankings(clubNumber, password, guid, rankings, std::move(done));
    });
}

void basAppServerCommunicator::UpdateSessionRankings(const QString& clubNumber,
                                                     const QString& password, const QString& guid,
                                                     const AppItemList& rankings,
                                                     AppCallDone done) {
    countedRequest(
        QStringLiteral("UpdateSessionRankings"),
        Request(QStringLiteral("UpdateSessionRankings"), clubNumber, password, guid),
        QStringLiteral("Rankings"), rankings,
        QStringLiteral("Rankings uploaded; GUID=%1; sessionrankings.count=%2; success=%3"),
        std::move(done));
}

// The error log names this UpdateTDCall, while the operation sent is UpdateTdCalls; a search for
// one does not find the other. The counted request is built inside the wait, as there is no
// separate callback form here.
bool basAppServerCommunicator::UpdateTDCall(const QString& clubNumber, const QString& password,
                                            const QString& guid, const AppItemList& calls) {
    return waitFor([&](AppCallDone done) {
               countedRequest(QStringLiteral("UpdateTDCall"),
                              Request(QStringLiteral("UpdateTdCalls"), clubNumber, password, guid),
                              QStringLiteral("TdCalls"), calls,
                              QStringLiteral("TD call sent; GUID=%1; TDcalls.count=%2; success=%3"),
                              std::move(done));
           })
        .accepted;
}

} // namespace tally
