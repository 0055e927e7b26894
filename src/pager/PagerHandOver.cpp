#include "pager/PagerHandOver.h"

#include "common/Log.h"
#include "common/PagerList.h"
#include "platform/Error.h"
#include "platform/FileGate.h"

#include <QJsonDocument>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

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

// The longest path a local socket is named by, its closing zero aside.
constexpr qsizetype kLongestSocketPath = 107;

// Ids travel as text: a JSON number holds no 64-bit integer whole.
QString idText(quint64 id) {
    return QString::number(id);
}

QByteArray line(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// The complete lines waiting on `socket`, each a JSON object. Reading stops at the first that
// is none, or at a line longer than the longest taken, with `problem` saying so.
std::vector<QJsonObject> readMessages(QLocalSocket& socket, QString& problem) {
    std::vector<QJsonObject> messages;
    while (socket.canReadLine()) {
        const QByteArray next = socket.readLine(PagerHandOver::kLongestLine + 2);
        if (!next.endsWith('\n')) {
            problem = QStringLiteral("a line longer than %1 bytes")
                          .arg(PagerHandOver::kLongestLine);
            return messages;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(next.trimmed(), &error);
        if (!document.isObject()) {
            problem = QStringLiteral("a message that is no JSON object (") +
                      error.errorString() + QLatin1Char(')');
            return messages;
        }
        messages.push_back(document.object());
    }
    if (socket.bytesAvailable() > PagerHandOver::kLongestLine)
        problem = QStringLiteral("a line longer than %1 bytes").arg(PagerHandOver::kLongestLine);
    return messages;
}

bool isPagerNumber(const QString& number) {
    return !number.isEmpty() && number.size() <= 7 &&
           std::all_of(number.begin(), number.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

PagerHandOver::Connection::Connection(std::unique_ptr<QLocalSocket> connected, quint64 number)
    : socket(std::move(connected)), writer(socket->socketDescriptor(), kLongestBacklog),
      serial(number) {
    socket->setReadBufferSize(kLongestLine + 2);
}

PagerHandOver::Connection::~Connection() {
    // The writer goes first, then the socket, which may still be handling a signal.
    QLocalSocket* const held = socket.release();
    held->disconnect();
    held->abort();
    held->deleteLater();
}

PagerHandOver::FolderHandle::~FolderHandle() {
    if (fd >= 0)
        ::close(fd);
}

PagerHandOver::PagerHandOver(QString folder, QString unavailable)
    : m_folder(std::move(folder)), m_unavailable(std::move(unavailable)) {
    if (!m_folder.isEmpty() && socketPath().toLocal8Bit().size() > kLongestSocketPath)
        m_folderHandle.fd = OpenFolderHandle(m_folder);
}

PagerHandOver::~PagerHandOver() {
    // No signal of a socket reaches a half-destroyed object.
    m_owner.reset();
    m_handers.clear();
    if (m_server)
        m_server->close();
}

QString PagerHandOver::socketPath() const {
    return m_folder + QStringLiteral("/tallymaker-pager-") + QString::number(ThisUserId());
}

QString PagerHandOver::lockPath() const {
    return socketPath() + QStringLiteral(".lock");
}

QString PagerHandOver::reachablePath() const {
    if (m_folderHandle.fd < 0)
        return socketPath();
    return QStringLiteral("/proc/self/fd/%1/tallymaker-pager-%2")
        .arg(m_folderHandle.fd)
        .arg(ThisUserId());
}

PagerHandOver::Part PagerHandOver::settle() {
    if (m_part == Part::Owner)
        return m_part;
    m_owner.reset();
    m_part = Part::None;
    if (m_folder.isEmpty())
        ownAlone(QStringLiteral("no private folder for its lock and socket (") + m_unavailable +
                 QLatin1Char(')'));
    else if (becomeOwner())
        m_part = Part::Owner;
    else if (connectToOwner())
        m_part = Part::Hander;
    return m_part;
}

void PagerHandOver::ownAlone(const QString& why) {
    WriteErrorLog(QStringLiteral("Pager hand-over: ") + why +
                  QStringLiteral("; this copy pages with its own transmitter and takes no pages "
                                 "of another copy"));
    m_alone = true;
    m_part = Part::Owner;
}

bool PagerHandOver::becomeOwner() {
    try {
        m_hold = RunningHold::take(lockPath());
    } catch (const TmError& error) {
        // A lock that cannot be made is no lock another copy holds.
        ownAlone(QStringLiteral("the lock cannot be made (") + error.description() +
                 QLatin1Char(')'));
        return false;
    }
    if (!m_hold)
        return false;
    // A socket left by an owner that died is replaced: the part is ours.
    QLocalServer::removeServer(reachablePath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { accept(); });
    if (!m_server->listen(reachablePath()))
        WriteErrorLog(QStringLiteral("Pager hand-over: cannot listen on ") + socketPath() +
                      QStringLiteral(" (") + m_server->errorString() +
                      QStringLiteral("); the other copy's pages wait for it"));
    return true;
}

bool PagerHandOver::connectToOwner() {
    if (m_part == Part::Owner)
        return false; // settled alone on the way
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(reachablePath());
    if (!socket->waitForConnected(1000))
        return false;
    if (!PeerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        ownAlone(QStringLiteral("the socket ") + socketPath() +
                 QStringLiteral(" is held by another user"));
        return false;
    }
    m_owner = std::make_unique<Connection>(std::move(socket), m_nextSerial++);
    QLocalSocket* raw = m_owner->socket.get();
    QObject::connect(raw, &QLocalSocket::readyRead, raw, [this] { readFromOwner(); });
    QObject::connect(raw, &QLocalSocket::disconnected, raw, [this] { ownerDisconnected(); });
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
        m_handers.push_back(std::make_unique<Connection>(std::move(socket), m_nextSerial++));
        Connection& connection = *m_handers.back();
        QLocalSocket* raw = connection.socket.get();
        const quint64 serial = connection.serial;
        QObject::connect(raw, &QLocalSocket::readyRead, raw,
                         [this, &connection] { readFromHander(connection); });
        QObject::connect(raw, &QLocalSocket::disconnected, raw,
                         [this, serial] { handerDisconnected(serial); });
        if (!connection.writer.send(line(stateMessage())))
            refuse(connection, QStringLiteral("a copy reads nothing it is told"));
        readFromHander(connection); // what came with the connection
    }
}

void PagerHandOver::handOver(quint64 id, const cQueueItem& item, bool test) {
    if (m_part != Part::Hander || !m_owner)
        return;
    const QJsonObject page{{kPage, idText(id)},
                           {kPager, item.pagerNumber},
                           {kMessage, item.message},
                           {kQueued, idText(quint64(item.queued.toMSecsSinceEpoch()))},
                           {kTest, test}};
    if (!m_owner->writer.send(line(page)))
        loseOwnerLater(QStringLiteral("reads nothing it is handed"));
}

void PagerHandOver::loseOwnerLater(const QString& why) {
    if (m_owner->refused)
        return;
    m_owner->refused = true;
    WriteErrorLog(QStringLiteral("Pager hand-over: the copy that owns the transmitter ") + why +
                  QStringLiteral("; its connection is closed"));
    const quint64 serial = m_owner->serial;
    QMetaObject::invokeMethod(
        m_owner->socket.get(),
        [this, serial] {
            if (m_owner && m_owner->serial == serial)
                ownerDisconnected();
        },
        Qt::QueuedConnection);
}

void PagerHandOver::readFromOwner() {
    if (!m_owner)
        return;
    QString problem;
    for (const QJsonObject& message : readMessages(*m_owner->socket, problem)) {
        if (message.contains(kDone)) {
            if (Done)
                Done(message.value(kDone).toString().toULongLong());
        } else if (message.contains(kConnected) && OwnerState) {
            OwnerState(message.value(kConnected).toBool(), message.value(kTakes).toBool());
        }
    }
    if (!problem.isEmpty() && m_owner)
        loseOwnerLater(QStringLiteral("sent ") + problem);
}

QString PagerHandOver::checkPage(const QJsonObject& message) const {
    bool valid = false;
    message.value(kPage).toString().toULongLong(&valid);
    if (!valid)
        return QStringLiteral("a message without a page");
    const QString pager = message.value(kPager).toString();
    if (!isPagerNumber(pager))
        return QStringLiteral("a page for the pager number \"") + pager.left(20) +
               QStringLiteral("\", which is no pager number");
    const std::vector<PagerEntry> pagers = ReadPagerList();
    if (std::none_of(pagers.begin(), pagers.end(),
                     [&pager](const PagerEntry& entry) { return entry.pagerNumber == pager; }))
        return QStringLiteral("a page for pager ") + pager +
               QStringLiteral(", which the pager list does not hold");
    if (message.value(kMessage).toString().size() > kLongestMessage)
        return QStringLiteral("a page message longer than %1 characters").arg(kLongestMessage);
    return {};
}

void PagerHandOver::readFromHander(Connection& connection) {
    if (connection.refused)
        return; // nothing more is taken from it
    QString problem;
    for (const QJsonObject& message : readMessages(*connection.socket, problem)) {
        if (connection.refused)
            return;
        problem = checkPage(message);
        if (!problem.isEmpty())
            break;
        cQueueItem item{message.value(kPager).toString(), message.value(kMessage).toString(),
                        QDateTime::fromMSecsSinceEpoch(
                            qint64(message.value(kQueued).toString().toULongLong()))};
        const quint64 ticket = m_nextTicket++;
        m_handed[ticket] = {&connection, message.value(kPage).toString().toULongLong()};
        if (PageHandedOver)
            PageHandedOver(ticket, item, message.value(kTest).toBool());
    }
    if (!problem.isEmpty())
        refuse(connection, QStringLiteral("a copy sent ") + problem);
}

void PagerHandOver::refuse(Connection& connection, const QString& why) {
    if (connection.refused)
        return;
    connection.refused = true;
    WriteErrorLog(QStringLiteral("Pager hand-over: ") + why +
                  QStringLiteral("; its connection is closed"));
    const quint64 serial = connection.serial;
    QMetaObject::invokeMethod(
        connection.socket.get(), [this, serial] { handerDisconnected(serial); },
        Qt::QueuedConnection);
}

void PagerHandOver::finished(quint64 ticket) {
    const auto handed = m_handed.find(ticket);
    if (handed == m_handed.end())
        return; // its hander went
    Connection& connection = *handed->second.connection;
    const quint64 id = handed->second.id;
    m_handed.erase(handed);
    if (!connection.writer.send(line({{kDone, idText(id)}})))
        refuse(connection, QStringLiteral("a copy reads nothing it is told"));
}

void PagerHandOver::announce(bool connected, bool takesPages) {
    if (connected == m_connected && takesPages == m_takesPages)
        return;
    m_connected = connected;
    m_takesPages = takesPages;
    for (const auto& connection : m_handers)
        if (!connection->writer.send(line(stateMessage())))
            refuse(*connection, QStringLiteral("a copy reads nothing it is told"));
}

QJsonObject PagerHandOver::stateMessage() const {
    return {{kConnected, m_connected}, {kTakes, m_takesPages}};
}

void PagerHandOver::ownerDisconnected() {
    if (!m_owner->refused)
        readFromOwner(); // what it told before it went
    m_owner.reset();
    m_part = Part::None;
    if (OwnerGone)
        OwnerGone();
}

void PagerHandOver::handerDisconnected(quint64 serial) {
    const auto found =
        std::find_if(m_handers.begin(), m_handers.end(),
                     [serial](const auto& held) { return held->serial == serial; });
    if (found == m_handers.end())
        return;
    // Its pages stay queued here and go out; only their ends are told to nobody.
    const Connection* const connection = found->get();
    std::erase_if(m_handed,
                  [connection](const auto& entry) { return entry.second.connection == connection; });
    m_handers.erase(found);
}

} // namespace tally
