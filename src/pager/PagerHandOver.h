#pragma once

#include "pager/cQueue.h"
#include "platform/LocalSockets.h"
#include "platform/RunningHold.h"

#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tally {

// The pages passed between the copies of this user on this computer (the concurrent instance
// runs beside the first copy). The transmitter takes one process at a time, so one copy owns
// it and pages the calls of every copy; the others hand their pages to it. The owner is the
// copy that holds the lock file of the part, which the system lets go of however the copy
// ends; it listens on a local socket beside the lock that only this user can reach. Each end
// checks that the other runs as this user: the owner refuses a connection from any other user,
// and a copy refuses an owner of another user. A copy that finds the part held connects to its
// owner, hands each page over and keeps it until the owner has finished with it; when the
// owner goes, the part is settled again.
// Where the part cannot be shared safely (no private folder, a lock that cannot be made, an
// owner of another user), the copy owns its transmitter alone and says so once.
// Messages are JSON objects, one a line: a page {"page","pager","message","queued","test"},
// its end {"done"} and the owner's transmitter {"connected","takes"}. The owner takes a page
// only for a pager of the pager list and with a message no longer than the program makes; a
// connection that sends anything else, a longer line, or reads nothing of what it is told is
// closed with one error-log line. Nothing waits for a socket on the caller's thread.
class PagerHandOver final {
public:
    enum class Part {
        None,   // neither: the part is held but its owner does not answer (it is ending)
        Owner,  // this copy holds the transmitter's part
        Hander, // this copy hands its pages to the owner
    };

    // The longest line either end takes: a page with the longest message, every character
    // escaped, fits many times over.
    static constexpr qsizetype kLongestLine = 4096;
    // The longest page message taken from another copy; the program's own (a director call, a
    // test message) are far shorter in every language.
    static constexpr qsizetype kLongestMessage = 200;
    // What may wait for a peer that does not read before its connection is closed.
    static constexpr qsizetype kLongestBacklog = 64 * 1024;

    // `folder` holds the lock and the socket, named for this user; it is private to this user.
    // An empty folder shares nothing: `unavailable` says why.
    explicit PagerHandOver(QString folder, QString unavailable = {});
    ~PagerHandOver();
    PagerHandOver(const PagerHandOver&) = delete;
    PagerHandOver& operator=(const PagerHandOver&) = delete;

    // Takes the owner's part when no copy holds it, or connects to the copy that does.
    Part settle();
    Part part() const { return m_part; }
    // The owner's part is this copy's alone: it shares the transmitter with no other copy.
    bool alone() const { return m_alone; }
    // Why the part is this copy's alone; empty while it is not.
    const QString& whyAlone() const { return m_whyAlone; }
    QString socketPath() const;
    QString lockPath() const;

    // Hander: the page goes to the owner, known there by `id`.
    void handOver(quint64 id, const cQueueItem& item, bool test);
    // Hander: the owner finished the page of `id`.
    std::function<void(quint64 id)> Done;
    // Hander: the owner's transmitter, as the owner last told.
    std::function<void(bool connected, bool takesPages)> OwnerState;
    // Hander: the owner went (the part is None until settled again).
    std::function<void()> OwnerGone;

    // Owner: a page another copy handed over; `ticket` names it to finished().
    std::function<void(quint64 ticket, const cQueueItem& item, bool test)> PageHandedOver;
    // Owner: the page of `ticket` is finished, sent or given up; its hander is told.
    void finished(quint64 ticket);
    // Owner: every hander is told the transmitter's state, now and whenever one connects.
    void announce(bool connected, bool takesPages);

private:
    // One connected copy: the socket it is read from and what is written to it.
    struct Connection {
        Connection(std::unique_ptr<QLocalSocket> connected, quint64 number);
        ~Connection();
        std::unique_ptr<QLocalSocket> socket;
        SocketWriter writer;
        const quint64 serial;
        bool refused = false; // closed as soon as the event loop runs
    };
    struct Handed {
        Connection* connection;
        quint64 id;
    };
    // The folder opened, for a socket path too long to name it by (a local socket's path holds
    // at most 107 bytes): the socket is then reached through the descriptor's short path.
    struct FolderHandle {
        FolderHandle() = default;
        FolderHandle(const FolderHandle&) = delete;
        FolderHandle& operator=(const FolderHandle&) = delete;
        ~FolderHandle();
        int fd = -1;
    };

    bool becomeOwner();
    bool connectToOwner();
    void ownAlone(const QString& why);
    QString reachablePath() const;
    void accept();
    void readFromOwner();
    void readFromHander(Connection& connection);
    void ownerDisconnected();
    // The connection to the owner is closed after the caller returns, which may be inside a
    // page's own handling, and the part settled again.
    void loseOwnerLater(const QString& why);
    void handerDisconnected(quint64 serial);
    // The connection is closed after the caller returns, with one error-log line.
    void refuse(Connection& connection, const QString& why);
    // The page of `message`, or why it is refused.
    QString checkPage(const QJsonObject& message) const;
    QJsonObject stateMessage() const;

    const QString m_folder;
    const QString m_unavailable;
    FolderHandle m_folderHandle;
    Part m_part = Part::None;
    bool m_alone = false;
    QString m_whyAlone;
    std::unique_ptr<RunningHold> m_hold;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<Connection> m_owner;
    std::vector<std::unique_ptr<Connection>> m_handers;
    std::map<quint64, Handed> m_handed; // owner: ticket -> hander and its id
    quint64 m_nextTicket = 1;
    quint64 m_nextSerial = 1;
    bool m_connected = false;
    bool m_takesPages = false;
};

} // namespace tally
