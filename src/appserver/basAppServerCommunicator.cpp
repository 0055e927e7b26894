#include "appserver/basAppServerCommunicator.h"

#include "appserver/AppLinkProcess.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"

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

QString flagText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

QJsonArray itemsJson(const AppItemList& items) {
    QJsonArray array;
    for (const AppItem& item : items)
        array.append(item.toJson());
    return array;
}

} // namespace

struct basAppServerCommunicator::Request {
    QString operation;
    QJsonObject texts;
    QJsonObject lists;

    Request(QString op, const QString& clubNumber, const QString& password, const QString& guid)
        : operation(std::move(op)) {
        texts.insert(QStringLiteral("ClubNumber"), clubNumber);
        texts.insert(QStringLiteral("Password"), password);
        if (!guid.isNull())
            texts.insert(QStringLiteral("SessionGUID"), guid);
    }
    void addList(const QString& name, const AppItemList& items) {
        lists.insert(name, itemsJson(items));
    }
};

AppLinkSettings DefaultAppLinkSettings() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("applink")),
            std::chrono::milliseconds(5000)};
}

basAppServerCommunicator::basAppServerCommunicator(AppLinkSettings settings)
    : m_settings(std::move(settings)) {}

basAppServerCommunicator::~basAppServerCommunicator() = default;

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

QString basAppServerCommunicator::JoinServerErrors(const QStringList& errors) {
    QString joined;
    for (qsizetype i = 0; i < errors.size(); ++i)
        joined += QString::number(i + 1) + QStringLiteral(". ") + errors.at(i) + kCrLf;
    return joined;
}

AppReply basAppServerCommunicator::send(const Request& request) {
    return send(m_client, request);
}

AppReply basAppServerCommunicator::send(std::shared_ptr<AppLinkProcess> client,
                                        const Request& request) {
    if (!client)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("Object variable not set: no connection to the app server"));
    const QJsonObject answer =
        client->call({{QStringLiteral("Call"), request.operation},
                        {QStringLiteral("Texts"), request.texts},
                        {QStringLiteral("Lists"), request.lists}},
                       std::chrono::seconds(std::max<int16_t>(m_timeOut, 0)) + m_settings.margin);
    try {
        return AppReply::fromJson(answer.value(QStringLiteral("Reply")).toObject());
    } catch (const TmError& error) {
        throw TmError(AppCallError::LinkProtocol,
                      QStringLiteral("%1: %2").arg(request.operation, error.description()));
    }
}

bool basAppServerCommunicator::InitializeCommunication(const QString& clubNumber,
                                                       const QString& password,
                                                       const QString& address, bool showStatus,
                                                       QString& replyText, QString& errorText) {
    const QString where = kModule + QStringLiteral("InitializeCommunication error");
    int step = 0;
    try {
        if (showStatus)
            frmAppUploadStatus::instance().UpdateStatus(
                true, GetText(769) + QStringLiteral("....."), {}, false);
        step = 1;
        const auto client = std::make_shared<AppLinkProcess>(m_settings.program);
        m_client = client;
        const auto setProperty = [this, &client](const QString& name, const QJsonValue& value) {
            client->call({{QStringLiteral("Call"), QStringLiteral("Set")},
                            {QStringLiteral("Property"), name},
                            {QStringLiteral("Value"), value}},
                           m_settings.margin);
        };
        step = 2;
        setProperty(QStringLiteral("EndPoint"), address);
        m_timeOut = GetTimeOut();
        setProperty(QStringLiteral("TimeOutInSeconds"), int(m_timeOut));
        step = 3;
        setProperty(QStringLiteral("Logging"), Program.AppLogMode);
        setProperty(QStringLiteral("LoggingPath"), GetLogFileLocation() + QLatin1Char('/'));
        step = 4;
        Request request(QStringLiteral("IsSessionAlive"), clubNumber, password, QString());
        step = 5;
        const AppReply reply = send(client, request);
        if (reply.success) {
            step = 6;
            replyText = reply.replyText;
            if (showStatus)
                frmAppUploadStatus::instance().UpdateStatus(true, GetText(760) + kCrLf, {}, false);
            return true;
        }
        step = 7;
        errorText = JoinServerErrors(reply.errors);
        WriteErrorLog(ErrorLogText(where, 0, errorText, step));
        if (showStatus)
            frmAppUploadStatus::instance().UpdateStatus(
                false, GetText(770) + QStringLiteral(". Server error = ") + kCrLf + errorText, {},
                false);
        return false;
    } catch (const TmError& error) {
        errorText = error.description();
        WriteErrorLog(ErrorLogText(where, error, step));
        if (error.number() == 424 || error.number() == ErrorNumber::CannotCreateObject)
            Notice(GetText(1141) + QStringLiteral("\rError number: ") +
                       QString::number(error.number()),
                   PromptIcon::Critical);
        if (showStatus)
            frmAppUploadStatus::instance().UpdateStatus(
                false,
                GetText(770) +
                    QStringLiteral(" (error %1; desc=%2)")
                        .arg(error.number())
                        .arg(error.description()) +
                    kCrLf,
                {}, error.number() == AppCallError::LibraryMissing);
        return false;
    }
}

// Sends a request and logs a refusal or a failure; nothing when the call failed without a
// reply, else the server's flag. `mask` is InitializeSession's step mask.
std::optional<bool> basAppServerCommunicator::requestProcedure(const QString& procedure,
                                                               const Request& request, int* mask,
                                                               QString* errorText,
                                                               bool* programFailure) {
    const auto logLine = [&](const QString& text) {
        QString line = QStringLiteral("Proc=") + kModule + procedure;
        if (mask)
            line += QStringLiteral("; ETID=") + QString::number(*mask);
        WriteErrorLog(line + QStringLiteral("; Error=") + text);
    };
    try {
        if (mask)
            *mask += 32;
        const AppReply reply = send(request);
        if (mask)
            *mask += 64;
        if (!reply.success) {
            const QString joined = JoinServerErrors(reply.errors);
            if (errorText)
                *errorText = joined;
            logLine(joined);
        }
        return reply.success;
    } catch (const TmError& error) {
        const QString text = error.description() + QStringLiteral("; Error number= ") +
                             QString::number(error.number());
        if (errorText)
            *errorText = text;
        logLine(text);
        if (programFailure && error.number() == AppCallError::LibraryMissing)
            *programFailure = true;
        return std::nullopt;
    }
}

bool basAppServerCommunicator::CreateSession(const QString& clubNumber, const QString& password,
                                             const QString& guid, const QString& name,
                                             const QDate& date, const QTime& time,
                                             const QString& programVersion, QString& errorText) {
    Request request(QStringLiteral("CreateSession"), clubNumber, password, guid);
    request.texts.insert(QStringLiteral("SessionName"), name);
    request.texts.insert(QStringLiteral("Date"), date.toString(Qt::ISODate));
    request.texts.insert(QStringLiteral("Time"), time.toString(QStringLiteral("HH:mm:ss")));
    request.texts.insert(QStringLiteral("ProgramVersion"), programVersion);
    return requestProcedure(QStringLiteral("CreateSession"), request, nullptr, &errorText, nullptr)
        .value_or(false);
}

bool basAppServerCommunicator::FinishSession(const QString& clubNumber, const QString& password,
                                             const QString& guid) {
    return requestProcedure(QStringLiteral("FinishSession"),
                            Request(QStringLiteral("FinishSession"), clubNumber, password, guid),
                            nullptr, nullptr, nullptr)
        .value_or(false);
}

bool basAppServerCommunicator::InitializeSession(
    const QString& clubNumber, const QString& password, const QString& guid,
    const AppItemList* sections, const AppItemList* players, const AppItemList* handRecords,
    const AppItemList* boardAnalysis, const AppItemList* movement, bool& programFailure) {
    Request request(QStringLiteral("InitializeSession"), clubNumber, password, guid);
    int mask = 0;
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
        bit *= 2;
    }
    return requestProcedure(QStringLiteral("InitializeSession"), request, &mask, nullptr,
                            &programFailure)
        .value_or(false);
}

bool basAppServerCommunicator::UpdateBoardResults(const QString& clubNumber,
                                                  const QString& password, const QString& guid,
                                                  const AppItemList& results,
                                                  bool& programFailure) {
    Request request(QStringLiteral("UpdateBoardResults"), clubNumber, password, guid);
    request.addList(QStringLiteral("Items"), results);
    return requestProcedure(QStringLiteral("UpdateBoardResults"), request, nullptr, nullptr,
                            &programFailure)
        .value_or(false);
}

bool basAppServerCommunicator::countedRequest(const QString& procedure, Request request,
                                              const QString& list, const AppItemList& items,
                                              const QString& appLogText, bool* programFailure) {
    request.addList(list, items);
    const std::optional<bool> accepted =
        requestProcedure(procedure, request, nullptr, nullptr, programFailure);
    if (!accepted)
        return false;
    WriteAppLog(appLogText.arg(request.texts.value(QStringLiteral("SessionGUID")).toString())
                    .arg(items.size())
                    .arg(flagText(*accepted)));
    return *accepted;
}

bool basAppServerCommunicator::UpdateBoardPercentages(const QString& clubNumber,
                                                      const QString& password, const QString& guid,
                                                      const AppItemList& percentages) {
    return countedRequest(
        QStringLiteral("UpdateBoardPercentages"),
        Request(QStringLiteral("UpdateBoardPercentages"), clubNumber, password, guid),
        QStringLiteral("Items"), percentages,
        QStringLiteral(
            "Board percentages uploaded; GUID=%1; boardpercentages.count=%2; success=%3"),
        nullptr);
}

bool basAppServerCommunicator::UpdateSessionRankings(const QString& clubNumber,
                                                     const QString& password, const QString& guid,
                                                     const AppItemList& rankings,
                                                     bool& programFailure) {
    return countedRequest(
        QStringLiteral("UpdateSessionRankings"),
        Request(QStringLiteral("UpdateSessionRankings"), clubNumber, password, guid),
        QStringLiteral("Rankings"), rankings,
        QStringLiteral("Rankings uploaded; GUID=%1; sessionrankings.count=%2; success=%3"),
        &programFailure);
}

bool basAppServerCommunicator::UpdateTDCall(const QString& clubNumber, const QString& password,
                                            const QString& guid, const AppItemList& calls) {
    return countedRequest(QStringLiteral("UpdateTDCall"),
                          Request(QStringLiteral("UpdateTdCalls"), clubNumber, password, guid),
                          QStringLiteral("TdCalls"), calls,
                          QStringLiteral("TD call sent; GUID=%1; TDcalls.count=%2; success=%3"),
                          nullptr);
}

} // namespace tally
