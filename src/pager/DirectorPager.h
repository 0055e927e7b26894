#pragma once

#include "pager/FrameAnswers.h"
#include "pager/KeptDirectorCalls.h"
#include "pager/PagerHandOver.h"
#include "pager/cQueue.h"
#include "pager/cTransmitter.h"
#include "session/intake/IntakeNeighbours.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <map>

namespace tally {

// The pager queue and the transmitter together: each queued message, test messages as much as
// pages, goes out when the transmitter has acknowledged the one before with "RXOK". The
// acknowledgement is looked for in everything received since the last one, so it may arrive in
// pieces. A message whose acknowledgement does not come within the time-out after its write is
// given up with one error-log line, so the queue never waits for good; the next message waits for
// the late answer as long again before it goes. Which frame an answer belongs to is FrameAnswers'
// call: a late answer never acknowledges a later frame, and a truly lost one costs only its own
// page. A transmitter that goes away answers nothing more: the frame awaiting its answer goes back
// to the front of the queue, and the queue, with what is queued meanwhile, waits for the
// transmitter's return. It is opened again by the device events and, since a quick unplug
// gives none, tried again every kReopenIntervalMs; so is one that another program held when it
// was first found. A message still waiting for it after kUnsentGiveUpMs is given up with one
// error-log line naming its pager.
// Nothing here waits: a frame is handed to the port at once, the port passes on what the
// transmitter cannot take at once, and the receive timer sees the frame's end go out and takes
// the answers. A frame whose end the transmitter has not taken within kFrameWriteTimeoutMs is
// given up with a line, like one it refused, and the next one goes.
// With a hand-over, the copies of this user on this computer share the transmitter: the copy
// that owns it also pages what the others hand over, and tells them when each of their pages
// is finished and how its transmitter stands. A copy that hands its pages over never opens the
// transmitter; it keeps each page until the owner finished it, and when the owner goes it
// settles the part again, taking the transmitter and the pages it kept when the part is free.
// One the owner turned away (it holds as many copies as it takes) says so once and tries again
// every kReopenIntervalMs; its pages are given up after kUnsentGiveUpMs as with no owner.
// With a store, each page of this copy's own is kept there from its enqueue until it is
// finished here or by the owner, so that the next start with its session sends it.
class DirectorPager final : public PagerMessages {
public:
    static constexpr qint64 kAcknowledgeTimeoutMs = 10000;
    // How long a frame may wait for the transmitter to take it: more than a 9600-baud line
    // takes to pass on a full 4 KB buffer.
    static constexpr qint64 kFrameWriteTimeoutMs = 5000;
    // How long after a give-up the given-up frame's answer is still waited for.
    static constexpr qint64 kLateAnswerWaitMs = 10000;
    static constexpr int kReceiveIntervalMs = 100;
    // How long a message waits for a transmitter that went away.
    static constexpr qint64 kUnsentGiveUpMs = 5 * 60 * 1000;
    // How often a transmitter that went away, or that another program holds, is tried again.
    static constexpr qint64 kReopenIntervalMs = 3000;

    // `handOver`, when given, shares the transmitter with the other copies; `kept`, when given,
    // keeps this copy's pages until they are finished. Both outlive the pager.
    explicit DirectorPager(PagerHandOver* handOver = nullptr, KeptDirectorCalls* kept = nullptr);
    ~DirectorPager() override;
    DirectorPager(const DirectorPager&) = delete;
    DirectorPager& operator=(const DirectorPager&) = delete;

    // Finds and opens the transmitter, and sends what waited for it. When none is found, no
    // answer is waited for any longer; one that was connected, or is there but cannot be
    // opened, is awaited.
    bool Init();
    // A device arrived or went away: finds the transmitter again and notes the outcome in
    // "\USBComErr.log".
    bool DeviceChanged(bool arrival, const QString& deviceName);

    // Pages are taken while the receive timer runs: it is what sends them, tries the
    // transmitter again and gives up those that waited too long for it.
    bool takesPages() const override;
    void enqueue(const QString& pagerNumber, const QString& message) override;
    void enqueueForRecord(const QString& pagerNumber, const QString& message,
                          const QString& recordKey) override;
    void startSending() override;

    // The pages kept for the open session by an earlier run of this copy go out (or to the
    // owner) after what is queued; gives how many.
    qsizetype ResumeKeptPages();
    // This copy's own pages not yet finished, as kept.
    qsizetype KeptPagesWaiting() const { return m_kept ? m_kept->pagesWaiting() : 0; }
    // This copy's own pages not yet finished that the store could not keep: an end loses them.
    qsizetype UnkeptPagesWaiting() const { return m_kept ? m_kept->pagesNotKept() : 0; }

    // Queues the test message for one pager; it goes in its turn like a page (the owner sends
    // it, for a copy that hands its pages over).
    void SendTestMessage(const QString& pagerNumber);

    // The receive timer's handler: passes on what the transmitter answered, gives up a
    // message whose acknowledgement is overdue and sends the next one when a given-up
    // message's answer is no longer waited for; tries a transmitter that is away again, and
    // gives up messages that waited too long for it. A copy whose owner went tries the part
    // again as often as a transmitter away.
    void ReceiveTick();

    // This copy's pages go to another copy, or wait for one to own the transmitter.
    bool handsOver() const;
    // The pages this copy handed over that the owner has not finished.
    qsizetype HandedOverWaiting() const { return qsizetype(m_handed.size()); }

    cQueue q;
    cTransmitter xmit;
    bool foundTransmitter = false;
    // The transmitter went away or came back by itself, outside Init and DeviceChanged: a
    // write or the port failed, or a try opened it again.
    std::function<void(bool connected)> ConnectionChanged;

private:
    // What the queue waits for.
    enum class Awaiting {
        Nothing,
        FrameEnd,   // the transmitter taking the rest of the frame handed over at m_since
        Answer,     // the answer of the frame written at m_since
        LateAnswer, // the answer of the frame given up at m_since
    };

    // Hands out the next item; items that could not be sent are passed over at once. While a
    // frame's end or answer is awaited, or a transmitter that went away is awaited back,
    // nothing is handed out.
    void sendNext();
    // The transmitter opened: what waited for it goes.
    void transmitterConnected();
    // The connected transmitter went away, or the one found cannot be opened: the queue
    // waits for it from now.
    void transmitterLost();
    // No answer can come any more: the frame awaiting one waits in the queue again.
    void transmitterGone();
    // transmitterLost and transmitterGone for a write or a port that failed.
    void lostByItself();
    void reportConnection(bool connected);
    // The receive timer runs while the transmitter is connected or awaited.
    void followConnection();
    void retryTransmitter(const QDateTime& now);
    void giveUpUnsent(const QDateTime& now);
    // A copy whose part is unsettled gives up what it kept too long for a copy to own the
    // transmitter.
    void giveUpUnhanded(const QDateTime& now);
    void q_OnChange(const cQueueItem& item);
    // The transmitter took the whole frame at `at`: its answer is awaited from then.
    void frameWritten(const QDateTime& at);
    // Sees whether the transmitter has taken the rest of the frame, or gives it up.
    void followFrame(const QDateTime& now);
    // The transmitter is there but did not take the item's frame: it is given up with a line.
    void notTaken(const cQueueItem& item);
    void xmit_OnChange(const QString& rslt);
    // One "RXOK" received.
    void acknowledged();
    // The item will not be written again (answered, overtaken or given up): a copy that handed
    // it over is told.
    void finished(const cQueueItem& item);
    // Settles which copy owns the transmitter; true when this one does.
    bool ownsTransmitter();
    void hand(const cQueueItem& item, bool test);
    void pageHandedOver(quint64 ticket, cQueueItem item);
    // The owner refused a page this copy handed over: it is dropped.
    void handedRefused(quint64 id, const QString& why);
    void ownerState(bool connected, bool takesPages);
    // The connection to the owner ended: when the owner went, the part is settled again at
    // once; when it turned this copy away, the part is tried again later.
    void ownerConnectionEnded();
    // Settles the part again now.
    void settlePartAgain();
    // Once until the owner takes this copy: the director learns that its pages wait.
    void tellTurnedAway();
    // The owner: the other copies learn how the transmitter stands.
    void announce();
    // Once: the director learns that this copy shares the transmitter with no other.
    void tellAlone();

    QString m_sinceAcknowledge;
    Awaiting m_awaiting = Awaiting::Nothing;
    QDateTime m_since;
    cQueueItem m_inFlight; // the frame of m_since, while its end or answer is awaited
    FrameAnswers m_answers;
    // The transmitter went away or could not be opened (at m_lostAt): the queue waits for it.
    bool m_awaitedBack = false;
    QDateTime m_lostAt;
    QDateTime m_lastTry; // when the transmitter awaited was last tried
    bool m_passedOver = false;
    QTimer m_receiveTimer;
    PagerHandOver* const m_handOver;
    KeptDirectorCalls* const m_kept;
    struct Handed {
        cQueueItem item;
        bool test = false;
    };
    std::map<quint64, Handed> m_handed; // pages handed over and not finished, in order
    quint64 m_nextHandedId = 1;
    bool m_ownerTakesPages = true; // as the owner last told
    bool m_toldAlone = false;
    bool m_toldTurnedAway = false;
};

} // namespace tally
