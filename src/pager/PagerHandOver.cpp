#include "pager/PagerHandOver.h"

#include "common/Log.h"
#include "platform/Error.h"
#include "platform/LocalSockets.h"

#include <QJsonDocument>

#include <algorithm>

namespace tally {

namespace {

const QString kPage = QStringLiteral("page");
const QString kPager = QStringLiteral("pager");
const QString kMessage = QStringLiteral("message");
const QString kQueued = QStringLiteral("queued");
const QString kTest = QStringLiteral("test");
const QString kDone = QStringLiteral("done");
const QString kConnected = QStringLiteral("connected");
const QString kTakes = QStringLiteral("takes");

// Ids travel as text: a JSON number holds no 64-bit integer whole.
QString idText(quint64 id) {
    return QString::number(id);
}

// The complete lines waiting on `socket`, each a JSON object; a line that is none is passed
// over with an error-log line.
std::vector<QJsonObject> readMessages(QLocalSocket& socket) {
    std::vector<QJsonObject> messages;
    while (socket.canReadLine()) {
        const QByteArray line = socket.readLine().trimmed();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (document.isObject())
            messages.push_back(document.object());
        else
            WriteErrorLog(QStringLiteral("Pager hand-over: a message that is no JSON object was "
                                         "passed over (") +
                          error.errorString() + QStringLiteral(")"));
    }
    return messages;
}

} // namespace

PagerHandOver::PagerHandOver(QString folder) : m_folder(std::move(folder)) {}

PagerHandOver::~PagerHandOver() {
    // No signal of a socket reaches a half-destroyed object.
    if (m_owner)
        m_owner->disconnect();
    for (const auto& socket : m_handers)
        socket->disconnect();
    if (m_server)
        m_server->close();
}

QString PagerHandOver::socketPath() const {
    return m_folder + QStringLiteral("/tallymaker-pager-") + QString::number(ThisUserId());
}

PagerHandOver::Part PagerHandOver::settle() {
    if (m_part == Part::Owner)
        return m_part;
    if (m_owner) {
        m_owner->disconnect();
        m_owner.release()->deleteLater();
    }
    if (becomeOwner())
        m_part = Part::Owner;
    else if (connectToOwner())
        m_part = Part::Hander;
    else
        m_part = Part::None;
    return m_part;
}

bool PagerHandOver::becomeOwner() {
    try {
        m_hold = RunningHold::take(socketPath() + QStringLiteral(".lock"));
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("PagerHandOver.becomeOwner"), error));
        return false;
    }
    if (!m_hold)
        return false;
    // A socket left by an owner that died is replaced: the part is ours.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { accept(); });
    if (!m_server->listen(socketPath()))
        WriteErrorLog(QStringLiteral("Pager hand-over: cannot listen on ") + socketPath() +
                      QStringLiteral(" (") + m_server->errorString() +
                      QStringLiteral("); the other copy's pages wait for it"));
    return true;
}

bool PagerHandOver::connectToOwner() {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(socketPath());
    if (!socket->waitForConnected(1000))
        return false;
    QLocalSocket* raw = socket.get();
    QObject::connect(raw, &QLocalSocket::readyRead, raw, [this] { readFromOwner(); });
    QObject::connect(raw, &QLocalSocket::disconnected, raw, [this] { ownerDisconnected(); });
    m_owner = std::move(socket);
    return true;
}

void PagerHandOver::accept() {
    while (QLocalSocket* next = m_server->nextPendingConnection()) {
        std::unique_ptr<QLocalSocket> socket(next);
        socket->setParent(nullptr);
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            WriteErrorLog(QStringLiteral("Pager hand-over: a connection from another user was "
                                         "refused"));
            socket->abort();
            continue;
        }
        QLocalSocket* raw = socket.get();
        QObject::connect(raw, &QLocalSocket::readyRead, raw, [this, raw] { readFromHander(raw); });
        QObject::connect(raw, &QLocalSocket::disconnected, raw,
                         [this, raw] { handerDisconnected(raw); });
        send(*raw, stateMessage());
        m_handers.push_back(std::move(socket));
        readFromHander(raw); // what came with the connection
    }
}

void PagerHandOver::handOver(quint64 id, const cQueueItem& item, bool test) {
    if (m_part != Part::Hander || !m_owner)
        return;
    send(*m_owner, {{kPage, idText(id)},
                    {kPager, item.pagerNumber},
                    {kMessage, item.message},
                    {kQueued, idText(quint64(item.queued.toMSecsSinceEpoch()))},
                    {kTest, test}});
}

void PagerHandOver::readFromOwner() {
    if (!m_owner)
        return;
    for (const QJsonObject& message : readMessages(*m_owner)) {
        if (message.contains(kDone)) {
            if (Done)
                Done(message.value(kDone).toString().toULongLong());
        } else if (message.contains(kConnected) && OwnerState) {
            OwnerState(message.value(kConnected).toBool(), message.value(kTakes).toBool());
        }
    }
}

void PagerHandOver::readFromHander(QLocalSocket* socket) {
    for (const QJsonObject& message : readMessages(*socket)) {
        bool valid = false;
        const quint64 id = message.value(kPage).toString().toULongLong(&valid);
        if (!valid) {
            WriteErrorLog(QStringLiteral("Pager hand-over: a message without a page was passed "
                                         "over"));
            continue;
        }
        cQueueItem item{message.value(kPager).toString(), message.value(kMessage).toString(),
                        QDateTime::fromMSecsSinceEpoch(
                            qint64(message.value(kQueued).toString().toULongLong()))};
        const quint64 ticket = m_nextTicket++;
        m_handed[ticket] = {socket, id};
        if (PageHandedOver)
            PageHandedOver(ticket, item, message.value(kTest).toBool());
    }
}

void PagerHandOver::finished(quint64 ticket) {
    const auto handed = m_handed.find(ticket);
    if (handed == m_handed.end())
        return; // its hander went
    send(*handed->second.socket, {{kDone, idText(handed->second.id)}});
    m_handed.erase(handed);
}

void PagerHandOver::announce(bool connected, bool takesPages) {
    if (connected == m_connected && takesPages == m_takesPages)
        return;
    m_connected = connected;
    m_takesPages = takesPages;
    for (const auto& socket : m_handers)
        send(*socket, stateMessage());
}

QJsonObject PagerHandOver::stateMessage() const {
    return {{kConnected, m_connected}, {kTakes, m_takesPages}};
}

void PagerHandOver::ownerDisconnected() {
    readFromOwner(); // what it told before it went
    m_owner->disconnect();
    m_owner.release()->deleteLater();
    m_part = Part::None;
    if (OwnerGone)
        OwnerGone();
}

void PagerHandOver::handerDisconnected(QLocalSocket* socket) {
    // Its pages stay queued here and go out; only their ends are told to nobody.
    std::erase_if(m_handed, [socket](const auto& entry) { return entry.second.socket == socket; });
    const auto found = std::find_if(m_handers.begin(), m_handers.end(),
                                    [socket](const auto& held) { return held.get() == socket; });
    if (found == m_handers.end())
        return;
    socket->disconnect();
    found->release()->deleteLater();
    m_handers.erase(found);
}

void PagerHandOver::send(QLocalSocket& socket, const QJsonObject& message) {
    // Past the socket's own writing: a write that meets a peer that went makes it drop what it
    // had not read yet, and what the peer said before it went (pages, their ends) still counts.
    // A peer that went is found by the reading.
    SendWhole(socket.socketDescriptor(),
              QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace tally
