#pragma once

#include "pager/cQueue.h"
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
// ends; it listens on a local socket beside the lock that only this user can reach, and
// refuses a connection from any other user. A copy that finds the part held connects to its
// owner, hands each page over and keeps it until the owner has finished with it; when the
// owner goes, the part is settled again.
// Messages are JSON objects, one a line: a page {"page","pager","message","queued","test"},
// its end {"done"} and the owner's transmitter {"connected","takes"}.
class PagerHandOver final {
public:
    enum class Part {
        None,   // neither: the part is held but its owner does not answer (it is ending)
        Owner,  // this copy holds the transmitter's part
        Hander, // this copy hands its pages to the owner
    };

    // `folder` holds the lock and the socket, named for this user.
    explicit PagerHandOver(QString folder);
    ~PagerHandOver();
    PagerHandOver(const PagerHandOver&) = delete;
    PagerHandOver& operator=(const PagerHandOver&) = delete;

    // Takes the owner's part when no copy holds it, or connects to the copy that does.
    Part settle();
    Part part() const { return m_part; }
    QString socketPath() const;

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
    struct Handed {
        QLocalSocket* socket;
        quint64 id;
    };

    bool becomeOwner();
    bool connectToOwner();
    void accept();
    void readFromOwner();
    void readFromHander(QLocalSocket* socket);
    void ownerDisconnected();
    void handerDisconnected(QLocalSocket* socket);
    static void send(QLocalSocket& socket, const QJsonObject& message);
    QJsonObject stateMessage() const;

    const QString m_folder;
    Part m_part = Part::None;
    std::unique_ptr<RunningHold> m_hold;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<QLocalSocket> m_owner;
    std::vector<std::unique_ptr<QLocalSocket>> m_handers;
    std::map<quint64, Handed> m_handed; // owner: ticket -> hander and its id
    quint64 m_nextTicket = 1;
    bool m_connected = false;
    bool m_takesPages = false;
};

} // namespace tally
