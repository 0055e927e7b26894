#pragma once

#include "communicator/CommunicatorClient.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tally {

// The wrapper that `applink` serves: it owns the client, makes it on first use with the four
// properties as they are then, and hands every request to it. A message in, a message out
// (docs/app-server-wire.md); a failed call answers {"Ok": false, "ErrNr", "ErrDesc"}.
class ComRestClientWrapper {
public:
    // Makes a client; raises a TmError (48 when the client library cannot be loaded).
    using ClientFactory = std::function<std::unique_ptr<CommunicatorClient>()>;

    explicit ComRestClientWrapper(ClientFactory makeClient);

    QJsonObject handle(const QJsonObject& message);
    // The framed answer to a message, as `applink` writes it. An answer that would pass the
    // message limit (a reply the call accepted, with the answer's own fields around it) fails
    // the call as a reply too large (31009): the program never gets a frame it must refuse.
    QByteArray answer(const QJsonObject& message);

    bool InitializeCommunication();
    static QString GetServerVersion();

private:
    QJsonObject property(const QJsonObject& message, bool write);
    CommunicatorResult request(const QString& operation, const QJsonObject& message);
    void makeClient();
    CommunicatorClient& client();

    ClientFactory m_makeClient;
    std::unique_ptr<CommunicatorClient> m_client;
    QString m_endPoint;
    int16_t m_timeOutInSeconds = 0;
    bool m_logging = false;
    QString m_loggingPath;
};

} // namespace tally
