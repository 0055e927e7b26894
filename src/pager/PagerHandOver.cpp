#include "pager/PagerHandOver.h"

#include "common/Log.h"
#include "common/PagerList.h"
#include "pager/HandOverMessages.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/LocalSockets.h"
#include "platform/WindowWait.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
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

// The file at `path` when it is of `type` (S_IFREG, S_IFSOCK); the link itself for a link.
template <typename Identity> std::optional<Identity> fileAt(const QString& path, mode_t type) {
    struct stat status {};
    if (::lstat(path.toLocal8Bit().constData(), &status) != 0 || (status.st_mode & S_IFMT) != type)
        return std::nullopt;
    return Identity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

PagerHandOver::FolderHandle::~FolderHandle() {
    if (fd >= 0)
        ::close(fd);
}

PagerHandOver::PagerHandOver(std::function<RunFolder()> meetingPoint)
    : m_meetingPoint(std::move(meetingPoint)) {
    const RunFolder folder = m_meetingPoint();
    m_folder = folder.path;
    m_unavailable = folder.problem;
    openFolderHandle();
    m_listenCheck.setInterval(kListenTickMs);
    QObject::connect(&m_listenCheck, &QTimer::timeout, &m_listenCheck, [this] { keepListening(); });
}

PagerHandOver::PagerHandOver(QString folder, QString unavailable)
    : PagerHandOver([folder = std::move(folder), unavailable = std::move(unavailable)] {
          return RunFolder{folder, unavailable};
      }) {}

void PagerHandOver::openFolderHandle() {
    if (m_folderHandle.fd >= 0)
        ::close(std::exchange(m_folderHandle.fd, -1));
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
        m_hold = RunningHold::take(lockPath(), m_meetingPoint);
    } catch (const TmError& error) {
        // A lock that cannot be made is no lock another copy holds.
        ownAlone(QStringLiteral("the lock cannot be made (") + error.description() +
                 QLatin1Char(')'));
        return false;
    }
    if (!m_hold)
        return false;
    m_lockFile = fileAt<FileIdentity>(lockPath(), S_IFREG);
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
    m_socketFile.reset();
    if (!m_server->listen(reachablePath()))
        return m_server->errorString();
    m_socketFile = fileAt<FileIdentity>(reachablePath(), S_IFSOCK);
    return {};
}

void PagerHandOver::keepListening() {
    const QDateTime now = Clock::current().now();
    if (!m_server || m_lastListenCheck.msecsTo(now) < kListenCheckMs)
        return;
    m_lastListenCheck = now;
    if (!keepLock())
        return;
    const bool listening = m_server->isListening();
    // A socket file removed (a cleaner of the folder) leaves the server listening on a file no
    // copy reaches; one still its own is left alone.
    if (listening && m_socketFile &&
        fileAt<FileIdentity>(reachablePath(), S_IFSOCK) == m_socketFile)
        return;
    if (!m_listenFailing)
        WriteErrorLog(QStringLiteral("Pager hand-over: the socket ") + socketPath() +
                      (listening ? QStringLiteral(" was removed or replaced")
                                 : QStringLiteral(" stopped listening (") +
                                       m_server->errorString() + QLatin1Char(')')) +
                      QStringLiteral("; it listens again"));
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

bool PagerHandOver::keepLock() {
    // The lock file went (a cleaner of the folder, or the whole folder), or the folder is no
    // longer one of this user's alone (a link put in its place leads elsewhere): while it is
    // missing a copy started now would take the part too, so it is taken again at once, where
    // copies started now look for it, and nothing is made in a folder the start-up refuses.
    if (!m_hold)
        return false;
    const RunningHold::Kept kept = m_hold->keep();
    if (kept.state == RunningHold::Kept::State::Lost) {
        if (!m_lockFailing) {
            WriteErrorLog(QStringLiteral("Pager hand-over: the lock ") + lockPath() +
                          QStringLiteral(" cannot be kept (") + kept.why +
                          QStringLiteral("); this copy no longer takes the pages of other "
                                         "copies"));
            if (kept.folderRefused)
                SayFolderNotUsed(kept.why, FolderUse::Meeting);
        }
        m_lockFailing = true;
        return false;
    }
    const auto file = fileAt<FileIdentity>(kept.path, S_IFREG);
    if (kept.path == lockPath() && file == m_lockFile) {
        m_lockFailing = false;
        return true;
    }
    // Taken again, here or by the check of every lock of this process.
    m_folder = QFileInfo(kept.path).absolutePath();
    openFolderHandle(); // the one held is of the folder that went
    m_lockFile = file;
    m_lockFailing = false;
    WriteErrorLog(QStringLiteral("Pager hand-over: the lock ") + lockPath() +
                  QStringLiteral(" went; it is taken again"));
    return true;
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
    m_ownerHeard = false;
    m_ownerFull = false;
    m_turnedAway = false;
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
            // The copy is told, so that it does not knock again at once; a line too long for
            // the socket now is not waited for.
            const QByteArray full =
                HandOverMessages::line(HandOverMessages::full(kMostConnections));
            SendWithoutWaiting(socket->socketDescriptor(), full);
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
        } else if (message.contains(kConnected)) {
            m_ownerHeard = true;
            if (OwnerState)
                OwnerState(message.value(kConnected).toBool(), message.value(kTakes).toBool());
        } else if (message.contains(kFull)) {
            m_ownerFull = true;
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
        const HandedPageCheck::Refusal refusal = check.refusal(message);
        if (!refusal.why.isEmpty()) {
            if (refusal.byNoCopy && ++hander.strange > kMostRefusals) {
                connection.close(QStringLiteral("handed more than %1 pages that no copy of the "
                                                "program hands over")
                                     .arg(kMostRefusals));
                return;
            }
            ++hander.refusals;
            if (hander.refusals <= kMostRefusals)
                WriteErrorLog(QStringLiteral("Pager hand-over: a copy handed ") + refusal.why +
                              QStringLiteral("; the page is refused"));
            else if (hander.refusals == kMostRefusals + 1)
                WriteErrorLog(QStringLiteral("Pager hand-over: a copy handed more than %1 pages "
                                             "that are refused; the next ones are refused "
                                             "without a line each")
                                  .arg(kMostRefusals));
            connection.send(refused(*id, refusal.why));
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
    m_turnedAway = m_ownerFull || !m_ownerHeard;
    m_owner.reset();
    m_part = Part::None;
    if (OwnerConnectionEnded)
        OwnerConnectionEnded();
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
