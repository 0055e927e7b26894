#include "pager/PagerHandOver.h"

#include "common/Log.h"
#include "common/PagerList.h"
#include "pager/HandOverMessages.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/LocalSockets.h"
#include "platform/WindowWait.h"

#include <QScopedValueRollback>

#include <fcntl.h>
#include <unistd.h>

namespace tally {

namespace {

// The longest path Qt names a local socket by: the system's 108 bytes less its closing zero
// and one more that Qt keeps.
constexpr qsizetype kLongestSocketPath = 106;
// The longest reason for a refusal taken from the owner.
constexpr qsizetype kLongestReason = 200;

const QString kCopy = QStringLiteral("a copy");
const QString kOwner = QStringLiteral("the copy that owns the transmitter");

} // namespace

PagerHandOver::FolderHandle::~FolderHandle() {
    if (fd >= 0)
        ::close(fd);
}

PagerHandOver::PagerHandOver(QString folder, QString unavailable)
    : m_folder(std::move(folder)), m_unavailable(std::move(unavailable)) {
    if (!m_folder.isEmpty() && socketPath().toLocal8Bit().size() > kLongestSocketPath)
        m_folderHandle.fd = OpenFolderHandle(m_folder);
    m_listenCheck.setInterval(kListenCheckMs);
    QObject::connect(&m_listenCheck, &QTimer::timeout, &m_listenCheck, [this] { keepListening(); });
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
    if (m_settling)
        return Part::None; // two connections would hand the same pages over twice
    const QScopedValueRollback settling(m_settling, true);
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
    m_whyAlone = why;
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
    const QString failed = listen();
    if (!failed.isEmpty()) {
        WriteErrorLog(QStringLiteral("Pager hand-over: cannot listen on ") + socketPath() +
                      QStringLiteral(" (") + failed +
                      QStringLiteral("); the other copy's pages wait until it can"));
        m_listenFailing = true;
    }
    m_lastListenCheck = Clock::current().now();
    m_listenCheck.start();
    return true;
}

QString PagerHandOver::listen() {
    // A socket left by an owner that died, or by this one's server that stopped, is replaced:
    // the part is ours. None there is the usual case; anything that cannot go makes the listen
    // fail, which names it.
    RemoveFile(reachablePath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { accept(); });
    if (m_server->listen(reachablePath()))
        return {};
    return m_server->errorString();
}

void PagerHandOver::keepListening() {
    const QDateTime now = Clock::current().now();
    if (!m_server || m_lastListenCheck.msecsTo(now) < kListenCheckMs)
        return;
    m_lastListenCheck = now;
    if (m_server->isListening())
        return;
    if (!m_listenFailing)
        WriteErrorLog(QStringLiteral("Pager hand-over: the socket ") + socketPath() +
                      QStringLiteral(" stopped listening (") + m_server->errorString() +
                      QStringLiteral("); it listens again"));
    const QString failed = listen();
    if (failed.isEmpty()) {
        m_listenFailing = false;
        WriteErrorLog(QStringLiteral("Pager hand-over: listening on ") + socketPath() +
                      QStringLiteral(" again"));
        return;
    }
    if (!m_listenFailing)
        WriteErrorLog(QStringLiteral("Pager hand-over: cannot listen on ") + socketPath() +
                      QStringLiteral(" (") + failed +
                      QStringLiteral("); tried again every second"));
    m_listenFailing = true;
}

bool PagerHandOver::connectToOwner() {
    if (m_part == Part::Owner)
        return false; // settled alone on the way
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(reachablePath());
    if (!WindowWait::socketConnected(WaitKind::PagerHandOver, *socket, 1000))
        return false;
    if (!PeerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        ownAlone(QStringLiteral("the socket ") + socketPath() +
                 QStringLiteral(" is held by another user"));
        return false;
    }
    m_owner = std::make_unique<HandOverConnection>(std::move(socket), kOwner);
    m_owner->Messages = [this](const std::vector<QJsonObject>& messages) {
        ownerMessages(messages);
    };
    m_owner->Ended = [this] { ownerDisconnected(); };
    m_owner->read(); // what came with the connection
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
        if (m_handers.size() >= kMostConnections) {
            if (!m_crowded)
                WriteErrorLog(QStringLiteral("Pager hand-over: %1 copies are connected; more "
                                             "connections are closed until one ends")
                                  .arg(kMostConnections));
            m_crowded = true;
            socket->abort();
            continue;
        }
        const quint64 serial = m_nextSerial++;
        auto connection = std::make_unique<HandOverConnection>(std::move(socket), kCopy);
        connection->Messages = [this, serial](const std::vector<QJsonObject>& messages) {
            handerMessages(serial, messages);
        };
        connection->Ended = [this, serial] { handerDisconnected(serial); };
        HandOverConnection& added = *connection;
        m_handers[serial].connection = std::move(connection);
        added.send(HandOverMessages::state(m_connected, m_takesPages));
        added.read(); // what came with the connection
    }
}

void PagerHandOver::handOver(quint64 id, const cQueueItem& item, bool test) {
    if (m_part == Part::Hander && m_owner)
        m_owner->send(HandOverMessages::page(id, item, test));
}

void PagerHandOver::ownerMessages(const std::vector<QJsonObject>& messages) {
    using namespace HandOverMessages;
    for (const QJsonObject& message : messages) {
        if (!m_owner || m_owner->closing())
            return;
        if (const auto done = HandOverMessages::id(message, kDone)) {
            if (Done)
                Done(*done);
        } else if (const auto refused = HandOverMessages::id(message, kRefused)) {
            if (Refused)
                Refused(*refused, message.value(kWhy).toString().left(kLongestReason));
        } else if (message.contains(kConnected) && OwnerState) {
            OwnerState(message.value(kConnected).toBool(), message.value(kTakes).toBool());
        }
        // "taken" asks nothing of this end: the page stays kept until it is done.
    }
}

void PagerHandOver::handerMessages(quint64 serial, const std::vector<QJsonObject>& messages) {
    using namespace HandOverMessages;
    const auto found = m_handers.find(serial);
    if (found == m_handers.end())
        return;
    Hander& hander = found->second;
    HandOverConnection& connection = *hander.connection;
    const HandedPageCheck check(ReadPagerList());
    for (const QJsonObject& message : messages) {
        if (connection.closing())
            return;
        const std::optional<quint64> id = HandedPageCheck::pageId(message);
        if (!id) {
            connection.close(QStringLiteral("sent a message without a page"));
            return;
        }
        if (*id <= hander.lastId) {
            // Handed already on this connection: it is framed once, and its answer repeated.
            connection.send(answer(m_held.count({serial, *id}) > 0 ? kTaken : kDone, *id));
            continue;
        }
        hander.lastId = *id;
        const QString why = check.refusal(message);
        if (!why.isEmpty()) {
            if (++hander.refusals > kMostRefusals) {
                connection.close(QStringLiteral("handed more than %1 pages that are refused")
                                     .arg(kMostRefusals));
                return;
            }
            WriteErrorLog(QStringLiteral("Pager hand-over: a copy handed ") + why +
                          QStringLiteral("; the page is refused"));
            connection.send(refused(*id, why));
            continue;
        }
        HandedPage handed = HandedPageCheck::page(message);
        handed.item.source = serial;
        const quint64 ticket = m_nextTicket++;
        m_handed[ticket] = {serial, *id};
        m_held.insert({serial, *id});
        connection.send(answer(kTaken, *id));
        if (PageHandedOver)
            PageHandedOver(ticket, handed.item, handed.test);
    }
}

void PagerHandOver::finished(quint64 ticket) {
    const auto handed = m_handed.find(ticket);
    if (handed == m_handed.end())
        return; // its hander went
    const auto [serial, id] = handed->second;
    m_handed.erase(handed);
    m_held.erase({serial, id});
    const auto hander = m_handers.find(serial);
    if (hander != m_handers.end())
        hander->second.connection->send(HandOverMessages::answer(HandOverMessages::kDone, id));
}

void PagerHandOver::announce(bool connected, bool takesPages) {
    if (connected == m_connected && takesPages == m_takesPages)
        return;
    m_connected = connected;
    m_takesPages = takesPages;
    for (const auto& [serial, hander] : m_handers)
        hander.connection->send(HandOverMessages::state(m_connected, m_takesPages));
}

void PagerHandOver::ownerDisconnected() {
    m_owner.reset();
    m_part = Part::None;
    if (OwnerGone)
        OwnerGone();
}

void PagerHandOver::handerDisconnected(quint64 serial) {
    // Its pages stay queued here and go out; only their ends are told to nobody.
    std::erase_if(m_handed,
                  [serial](const auto& entry) { return entry.second.connection == serial; });
    std::erase_if(m_held, [serial](const auto& held) { return held.first == serial; });
    m_handers.erase(serial);
    m_crowded = false;
}

} // namespace tally
