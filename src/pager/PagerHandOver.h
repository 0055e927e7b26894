#pragma once

#include "pager/HandOverConnection.h"
#include "pager/HandedPageCheck.h"
#include "pager/cQueue.h"
#include "platform/Paths.h"
#include "platform/RunningHold.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocalServer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tally {

// The pages passed between the copies of this user on this computer (the concurrent instance
// runs beside the first copy). The transmitter takes one process at a time, so one copy owns
// it and pages the calls of every copy; the others hand their pages to it. The owner is the
// copy that holds the lock file of the part, which the system lets go of however the copy
// ends; it listens on a local socket beside the lock that only this user can reach, and
// listens again when its server stopped (a connection it could not take at the open-file
// limit closes it) or its socket file is no longer the one it made (a cleaner of the folder
// removed it), saying so; a lock file removed with it is taken again, in the folder made again
// as the program makes it when that went too. Each end checks that the other runs as this
// user: the owner refuses a connection from any other user, and a copy refuses an owner of
// another user. A copy that finds the part held connects to its owner, hands each page over
// and keeps it until the owner has finished with it or refused it; when the owner goes, the
// part is settled again. The owner holds a few connections at a time (one copy is expected) and tells
// a copy it turns away so; that copy tries again only now and then. The owner answers each
// page: taken, refused and why, and done (HandOverMessages has the wire). A page refused is
// refused for good, and the connection stays; one that sends what is no message, a longer
// line, too many pages that no copy of the program hands over, or reads nothing of what it is
// told is closed with one error-log line.
// Where the part cannot be shared safely (no private folder, a lock that cannot be made, an
// owner of another user), the copy owns its transmitter alone and says so once.
// Nothing waits for a socket on the caller's thread.
class PagerHandOver final {
public:
    enum class Part {
        None,   // neither: the part is held but its owner does not answer (it is ending)
        Owner,  // this copy holds the transmitter's part
        Hander, // this copy hands its pages to the owner
    };

    static constexpr qsizetype kLongestLine = HandOverConnection::kLongestLine;
    static constexpr qsizetype kLongestMessage = HandedPageCheck::kLongestMessage;
    static constexpr qsizetype kLongestBacklog = HandOverConnection::kLongestBacklog;
    // The most copies the owner holds connections to at once; one is expected.
    static constexpr std::size_t kMostConnections = 8;
    // The most pages one connection may hand over that no copy of the program hands over (no
    // pager number, too long a message). Pages for a pager the owner's list does not hold are
    // not counted: a pager removed in one copy leaves the other copy's pages for it. The
    // refusals of one connection past this many are not written to the log one by one.
    static constexpr int kMostRefusals = 16;
    // How often the owner looks whether it still listens, on the clock.
    static constexpr int kListenCheckMs = 1000;
    // How often its timer asks whether that time has come.
    static constexpr int kListenTickMs = 250;

    // `meetingPoint` gives the folder of the lock and the socket, named for this user, private
    // to this user, made when missing; it is asked again when the folder went. A folder that
    // cannot be had shares nothing: its `problem` says why.
    explicit PagerHandOver(std::function<RunFolder()> meetingPoint);
    // The same with a fixed folder; an empty one shares nothing, and `unavailable` says why.
    explicit PagerHandOver(QString folder, QString unavailable = {});
    ~PagerHandOver();
    PagerHandOver(const PagerHandOver&) = delete;
    PagerHandOver& operator=(const PagerHandOver&) = delete;

    // Takes the owner's part when no copy holds it, or connects to the copy that does. Asked
    // again while the connection is made (the window's timers run meanwhile), it settles
    // nothing and gives None.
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
    // Hander: the owner refused the page of `id`, and why; it never takes it.
    std::function<void(quint64 id, const QString& why)> Refused;
    // Hander: the owner's transmitter, as the owner last told.
    std::function<void(bool connected, bool takesPages)> OwnerState;
    // Hander: the owner went, or turned this copy away (the part is None until settled again).
    std::function<void()> OwnerConnectionEnded;
    // Hander: the last connection to the owner ended before the owner took this copy (it holds
    // as many copies as it takes, or it was ending): connecting again at once would be turned
    // away again.
    bool turnedAway() const { return m_turnedAway; }
    // Hander: the owner said it holds as many copies as it takes.
    bool ownerFull() const { return m_ownerFull; }

    // Owner: a page another copy handed over; `ticket` names it to finished().
    std::function<void(quint64 ticket, const cQueueItem& item, bool test)> PageHandedOver;
    // Owner: the page of `ticket` is finished, sent or given up; its hander is told.
    void finished(quint64 ticket);
    // Owner: every hander is told the transmitter's state, now and whenever one connects.
    void announce(bool connected, bool takesPages);
    // Owner: listens again when its server stopped or its socket file is not the one it made,
    // taking its lock again first when the lock file went. A timer calls it every
    // kListenTickMs; it looks once kListenCheckMs passed on the clock since it last looked.
    void keepListening();

private:
    // A copy connected to the owner.
    struct Hander {
        std::unique_ptr<HandOverConnection> connection;
        int refusals = 0; // its pages refused
        int strange = 0;  // of those, pages that no copy of the program hands over
        // A copy hands its pages over in the order of their ids on each connection: one of an
        // id not above the last is one handed already.
        quint64 lastId = 0;
    };
    struct Handed {
        quint64 connection;
        quint64 id;
    };
    // The folder opened, for a socket path too long to name it by (Qt takes a local socket's
    // path of at most 106 bytes): the socket is then reached through the descriptor's short
    // path.
    struct FolderHandle {
        FolderHandle() = default;
        FolderHandle(const FolderHandle&) = delete;
        FolderHandle& operator=(const FolderHandle&) = delete;
        ~FolderHandle();
        int fd = -1;
    };

    // What tells a file from another made at its path later.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    bool becomeOwner();
    // Whether this copy still holds the part's lock; a lock file that went is taken again.
    bool keepLock();
    // The folder opened, when the socket's path is too long to name it by.
    void openFolderHandle();
    // Listens on the socket, replacing what is left of an earlier one; why it cannot, if so.
    QString listen();
    bool connectToOwner();
    void ownAlone(const QString& why);
    QString reachablePath() const;
    void accept();
    void ownerMessages(const std::vector<QJsonObject>& messages);
    void handerMessages(quint64 serial, const std::vector<QJsonObject>& messages);
    void ownerDisconnected();
    void handerDisconnected(quint64 serial);

    const std::function<RunFolder()> m_meetingPoint;
    QString m_folder;
    QString m_unavailable;
    FolderHandle m_folderHandle;
    Part m_part = Part::None;
    bool m_settling = false;
    bool m_alone = false;
    QString m_whyAlone;
    std::unique_ptr<RunningHold> m_hold;
    std::unique_ptr<QLocalServer> m_server;
    QTimer m_listenCheck;
    QDateTime m_lastListenCheck;
    bool m_listenFailing = false; // said once until it listens again
    bool m_lockFailing = false;   // said once until it holds the lock again
    std::optional<FileIdentity> m_lockFile;   // the lock file it holds
    std::optional<FileIdentity> m_socketFile; // the socket file it listens on
    bool m_crowded = false;       // connections closed for the bound, said once until one ends
    std::unique_ptr<HandOverConnection> m_owner;
    bool m_ownerHeard = false; // the owner took this copy on this connection
    bool m_ownerFull = false;
    bool m_turnedAway = false;
    std::map<quint64, Hander> m_handers; // by serial
    std::map<quint64, Handed> m_handed; // owner: ticket -> hander and its id
    std::set<std::pair<quint64, quint64>> m_held; // owner: hander and id of each page held
    quint64 m_nextTicket = 1;
    quint64 m_nextSerial = 1;
    bool m_connected = false;
    bool m_takesPages = false;
};

} // namespace tally
