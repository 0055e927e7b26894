#include "pager/DirectorPager.h"

#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"


#include <algorithm>

namespace tally {

namespace {

const QString kAcknowledge = QStringLiteral("RXOK");
// The status bar's panel of notices.
constexpr int kNoticePanel = 3;

QString turnedAwayNotice() {
    return GetText(2758);
}

} // namespace

DirectorPager::DirectorPager(PagerHandOver* handOver, KeptDirectorCalls* kept)
    : m_handOver(handOver), m_kept(kept) {
    q.OnChange = [this](const cQueueItem& item) { q_OnChange(item); };
    xmit.OnChange = [this](const QString& rslt) { xmit_OnChange(rslt); };
    m_receiveTimer.setInterval(kReceiveIntervalMs);
    QObject::connect(&m_receiveTimer, &QTimer::timeout, &m_receiveTimer, [this] { ReceiveTick(); });
    if (!m_handOver)
        return;
    // A test message handed over goes in its turn like a page.
    m_handOver->PageHandedOver = [this](quint64 ticket, const cQueueItem& item, bool) {
        pageHandedOver(ticket, item);
    };
    m_handOver->Done = [this](quint64 id) {
        // Out of the list before it is finished: the store's write may wait for the disk, and a
        // tick or an owner's word meanwhile must not find it there.
        auto handed = m_handed.extract(id);
        if (!handed.empty())
            finished(handed.mapped().item);
    };
    m_handOver->Refused = [this](quint64 id, const QString& why) { handedRefused(id, why); };
    m_handOver->OwnerState = [this](bool connected, bool takes) { ownerState(connected, takes); };
    m_handOver->OwnerConnectionEnded = [this] { ownerConnectionEnded(); };
}

DirectorPager::~DirectorPager() {
    if (!m_handOver)
        return;
    m_handOver->PageHandedOver = nullptr;
    m_handOver->Done = nullptr;
    m_handOver->Refused = nullptr;
    m_handOver->OwnerState = nullptr;
    m_handOver->OwnerConnectionEnded = nullptr;
}

bool DirectorPager::takesPages() const {
    return handsOver() ? m_ownerTakesPages : m_receiveTimer.isActive();
}

bool DirectorPager::handsOver() const {
    return m_handOver && m_handOver->part() != PagerHandOver::Part::Owner;
}

bool DirectorPager::ownsTransmitter() {
    if (!m_handOver)
        return true;
    const PagerHandOver::Part before = m_handOver->part();
    if (before != PagerHandOver::Part::None)
        return before == PagerHandOver::Part::Owner;
    m_lastTry = Clock::current().now();
    switch (m_handOver->settle()) {
    case PagerHandOver::Part::Owner: {
        if (m_handOver->alone())
            tellAlone();
        // What this copy handed over and was not finished goes first, in its order.
        const std::map<quint64, Handed> taken = std::exchange(m_handed, {});
        for (const auto& [id, handed] : taken)
            q.Enqueue(handed.item);
        if (!taken.empty())
            WriteProgramLog(QStringLiteral("Pager: this copy took over the transmitter with ") +
                            QString::number(taken.size()) +
                            QStringLiteral(" page(s) the copy before it had not finished"));
        return true;
    }
    case PagerHandOver::Part::Hander:
        for (const auto& [id, handed] : m_handed)
            m_handOver->handOver(id, handed.item, handed.test);
        break;
    case PagerHandOver::Part::None:
        break;
    }
    followConnection();
    return false;
}

void DirectorPager::hand(const cQueueItem& item, bool test) {
    const quint64 id = m_nextHandedId++;
    m_handed[id] = {item, test};
    m_handOver->handOver(id, item, test);
}

void DirectorPager::pageHandedOver(quint64 ticket, cQueueItem item) {
    item.ticket = ticket;
    q.Enqueue(std::move(item));
    startSending();
}

void DirectorPager::handedRefused(quint64 id, const QString& why) {
    auto handed = m_handed.extract(id);
    if (handed.empty())
        return;
    WriteErrorLog(QStringLiteral("Pager error: message for pager ") +
                  handed.mapped().item.pagerNumber +
                  QStringLiteral(" not sent: the copy that owns the transmitter refused it (") +
                  why + QLatin1Char(')'));
    finished(handed.mapped().item);
}

void DirectorPager::ownerState(bool connected, bool takesPages) {
    if (m_toldTurnedAway) {
        // The owner took this copy: a notice that it does not is withdrawn, unless another
        // stands in its place by now.
        m_toldTurnedAway = false;
        if (StatusPanelText(kNoticePanel) == turnedAwayNotice())
            SetStatusPanelText(kNoticePanel, {});
    }
    m_ownerTakesPages = takesPages;
    if (connected == foundTransmitter)
        return;
    foundTransmitter = connected;
    ShowPagerConnected(connected);
    reportConnection(connected);
}

void DirectorPager::tellAlone() {
    if (m_toldAlone)
        return;
    m_toldAlone = true;
    // Two copies that do not share it contend for the one device: the copy that cannot open it
    // pages nothing, and the director would otherwise learn that only from the log.
    constexpr int kNotSharedText = 2755;
    ShowStatusNotice(GetText(kNotSharedText).arg(m_handOver->whyAlone()));
}

void DirectorPager::tellTurnedAway() {
    if (m_toldTurnedAway)
        return;
    m_toldTurnedAway = true;
    WriteErrorLog(QStringLiteral("Pager hand-over: the copy that owns the transmitter takes no "
                                 "more copies; this copy tries again every %1 seconds, and its "
                                 "pages wait for it as long as for a copy to own the transmitter")
                      .arg(kReopenIntervalMs / 1000));
    ShowStatusNotice(turnedAwayNotice());
}

void DirectorPager::ownerConnectionEnded() {
    if (!m_handOver->turnedAway()) {
        settlePartAgain();
        return;
    }
    // Connecting again at once would be turned away again: the part is tried again as when no
    // copy answers for it, and the pages wait as long.
    if (m_handOver->ownerFull())
        tellTurnedAway();
    m_lastTry = Clock::current().now();
    followConnection();
}

void DirectorPager::settlePartAgain() {
    const bool wasConnected = foundTransmitter;
    const bool connected = Init();
    if (connected == wasConnected)
        return;
    ShowPagerConnected(connected);
    reportConnection(connected);
}

void DirectorPager::announce() {
    if (m_handOver && !handsOver())
        m_handOver->announce(foundTransmitter, takesPages());
}

void DirectorPager::finished(const cQueueItem& item) {
    if (item.ticket != 0 && m_handOver)
        m_handOver->finished(item.ticket);
    if (item.kept != 0 && m_kept)
        m_kept->pageFinished(item.kept);
}

bool DirectorPager::Init() {
    if (!ownsTransmitter())
        return foundTransmitter;
    const bool wasConnected = foundTransmitter;
    const cTransmitter::Outcome outcome = xmit.Init();
    if (m_awaiting == Awaiting::FrameEnd)
        transmitterGone(); // the port's reopening dropped the rest of the frame
    if (outcome == cTransmitter::Outcome::Opened) {
        transmitterConnected();
        return true;
    }
    // One that is there but held by another program is taken up when the holder lets go.
    if (wasConnected || (outcome == cTransmitter::Outcome::NotOpened && !m_awaitedBack))
        transmitterLost();
    followConnection();
    transmitterGone();
    return false;
}

void DirectorPager::transmitterConnected() {
    foundTransmitter = true;
    m_awaitedBack = false;
    m_sinceAcknowledge.clear();
    followConnection();
    if (m_awaiting == Awaiting::Nothing && q.Count() > 0)
        sendNext(); // what waited for the transmitter
}

void DirectorPager::transmitterLost() {
    foundTransmitter = false;
    m_awaitedBack = true;
    m_lostAt = Clock::current().now();
    m_lastTry = m_lostAt;
    ShowPagerConnected(false);
}

void DirectorPager::transmitterGone() {
    if (m_awaiting == Awaiting::FrameEnd || m_awaiting == Awaiting::Answer)
        q.Requeue(m_inFlight); // it may never have reached a pager
    m_awaiting = Awaiting::Nothing;
    m_answers.clear();
    q.DequeueInProgress = false;
}

void DirectorPager::lostByItself() {
    transmitterLost();
    transmitterGone();
    reportConnection(false);
    announce();
}

void DirectorPager::reportConnection(bool connected) {
    if (ConnectionChanged)
        ConnectionChanged(connected);
}

void DirectorPager::followConnection() {
    const bool partAwaited = m_handOver && m_handOver->part() == PagerHandOver::Part::None;
    if (handsOver() ? partAwaited : foundTransmitter || m_awaitedBack)
        m_receiveTimer.start();
    else
        m_receiveTimer.stop();
    announce();
}

bool DirectorPager::DeviceChanged(bool arrival, const QString& deviceName) {
    const bool found = Init();
    WriteLogLine(QStringLiteral("\\USBComErr.log"),
                 (arrival ? QStringLiteral("DeviceArrival: transmitter=")
                          : QStringLiteral("DeviceRemoval: transmitter=")) +
                     BoolText(found) + QStringLiteral(";DeviceName=") + deviceName);
    ShowPagerConnected(found);
    return found;
}

void DirectorPager::enqueue(const QString& pagerNumber, const QString& message) {
    enqueueForRecord(pagerNumber, message, QString());
}

void DirectorPager::enqueueForRecord(const QString& pagerNumber, const QString& message,
                                     const QString& recordKey) {
    cQueueItem item{pagerNumber, message, Clock::current().now()};
    if (m_kept) {
        item.kept = m_kept->keepPage(item, recordKey);
        if (item.kept == 0)
            return; // this copy holds that page already
    }
    if (handsOver())
        hand(item, false);
    else
        q.Enqueue(item);
}

qsizetype DirectorPager::ResumeKeptPages() {
    if (!m_kept)
        return 0;
    const std::vector<cQueueItem> pages = m_kept->takePagesToResume();
    for (const cQueueItem& item : pages) {
        if (handsOver())
            hand(item, false);
        else
            q.Enqueue(item);
    }
    if (!pages.empty())
        startSending();
    return qsizetype(pages.size());
}

void DirectorPager::startSending() {
    if (!handsOver() && !q.DequeueInProgress)
        sendNext();
}

void DirectorPager::SendTestMessage(const QString& pagerNumber) {
    const cQueueItem item{pagerNumber, GetText(1699).replace(QStringLiteral("%p"), pagerNumber),
                          Clock::current().now()};
    if (handsOver()) {
        hand(item, true);
        return;
    }
    q.Enqueue(item);
    startSending();
}

void DirectorPager::sendNext() {
    if (m_awaiting != Awaiting::Nothing)
        return; // one frame at a time
    if (!foundTransmitter && m_awaitedBack)
        return; // the queue waits for the transmitter
    do {
        m_passedOver = false;
        q.CheckCount();
    } while (m_passedOver);
}

void DirectorPager::q_OnChange(const cQueueItem& item) {
    if (!foundTransmitter) {
        m_awaiting = Awaiting::Nothing;
        WriteErrorLog(QStringLiteral("Pager error: USB transmitter not found; message for pager ") +
                      item.pagerNumber + QStringLiteral(" not sent"));
        finished(item);
        m_passedOver = true;
        return;
    }
    const QDateTime written = Clock::current().now();
    try {
        xmit.SendMessageToPager(item.pagerNumber, item.message);
    } catch (const TmError& error) {
        WriteErrorLog(
            ErrorLogText(QStringLiteral("SendPagerMessage; Pager=") + item.pagerNumber, error));
        if (!cTransmitter::PortFailed()) {
            // The transmitter is there but did not take the frame: the next one goes.
            notTaken(item);
            m_passedOver = true;
            return;
        }
        // The transmitter went away under the write: the message waits for it with the rest.
        q.Requeue(item);
        lostByItself();
        return;
    }
    m_inFlight = item;
    m_since = written;
    if (cTransmitter::Writing())
        m_awaiting = Awaiting::FrameEnd;
    else
        frameWritten(written);
}

void DirectorPager::frameWritten(const QDateTime& at) {
    m_answers.written(at);
    m_since = at;
    m_awaiting = Awaiting::Answer;
}

void DirectorPager::notTaken(const cQueueItem& item) {
    WriteErrorLog(QStringLiteral("Pager error: message for pager ") + item.pagerNumber +
                  QStringLiteral(" not sent: the transmitter did not take it"));
    finished(item);
}

void DirectorPager::followFrame(const QDateTime& now) {
    // A port that failed under the frame is the failed port's check to handle.
    if (m_awaiting != Awaiting::FrameEnd || cTransmitter::PortFailed())
        return;
    if (!cTransmitter::Writing()) {
        frameWritten(now);
        return;
    }
    if (m_since.msecsTo(now) < kFrameWriteTimeoutMs)
        return;
    cTransmitter::AbandonFrame();
    m_awaiting = Awaiting::Nothing;
    notTaken(m_inFlight);
    sendNext();
}

void DirectorPager::xmit_OnChange(const QString& rslt) {
    m_sinceAcknowledge += rslt;
    // Two answers may arrive in one read: each one counts.
    for (qsizetype at = m_sinceAcknowledge.indexOf(kAcknowledge); at >= 0;
         at = m_sinceAcknowledge.indexOf(kAcknowledge)) {
        m_sinceAcknowledge.remove(0, at + kAcknowledge.size());
        acknowledged();
    }
    // Only the tail can still become part of an acknowledgement.
    m_sinceAcknowledge = m_sinceAcknowledge.right(kAcknowledge.size() - 1);
}

void DirectorPager::acknowledged() {
    if (m_answers.settled())
        return; // no frame waits for an answer
    m_answers.answered(Clock::current().now());
    // An earlier frame's answer leaves the newest one waiting; the answer of a frame given up
    // once its late answer was no longer waited for sends nothing, and nor does it while the
    // next frame is still being taken.
    if (!m_answers.settled())
        return;
    switch (m_awaiting) {
    case Awaiting::Nothing:
    case Awaiting::FrameEnd:
        return;
    case Awaiting::Answer:
        finished(m_inFlight);
        break;
    case Awaiting::LateAnswer:
        break;
    }
    m_awaiting = Awaiting::Nothing;
    sendNext();
}

void DirectorPager::ReceiveTick() {
    // A tick's own waits (the store's write, the owner's socket) hold the timers back to their
    // end, so a tick never begins inside another.
    const QDateTime now = Clock::current().now();
    if (handsOver()) {
        // The owner went and no copy answered for the part: tried again now and then.
        if (m_handOver->part() == PagerHandOver::Part::None &&
            m_lastTry.msecsTo(now) >= kReopenIntervalMs)
            settlePartAgain();
        if (m_handOver->part() == PagerHandOver::Part::None)
            giveUpUnhanded(now);
        return;
    }
    // Before the answers are taken: the answer of a frame whose end just went may be among them.
    followFrame(now);
    xmit.ReceiveTick();
    if (foundTransmitter && cTransmitter::PortFailed()) {
        // Unplugged under an open port: no answer comes through it any more.
        WriteErrorLog(QStringLiteral("Pager error: the USB transmitter on port ") +
                      xmit.ComPortNumber + QStringLiteral(" went away"));
        lostByItself();
    }
    if (m_awaiting == Awaiting::Answer && m_since.msecsTo(now) >= kAcknowledgeTimeoutMs) {
        WriteErrorLog(QStringLiteral("Pager error: no acknowledgement from the transmitter "
                                     "within 10 seconds; pager=") +
                      m_inFlight.pagerNumber);
        m_answers.giveUp();
        finished(m_inFlight);
        m_awaiting = Awaiting::LateAnswer;
        m_since = m_since.addMSecs(kAcknowledgeTimeoutMs);
    }
    if (m_awaiting == Awaiting::LateAnswer && m_since.msecsTo(now) >= kLateAnswerWaitMs) {
        m_awaiting = Awaiting::Nothing;
        m_sinceAcknowledge.clear();
        sendNext();
    }
    retryTransmitter(now);
    giveUpUnsent(now);
}

void DirectorPager::retryTransmitter(const QDateTime& now) {
    if (foundTransmitter || !m_awaitedBack || m_lastTry.msecsTo(now) < kReopenIntervalMs)
        return;
    m_lastTry = now;
    if (xmit.Reopen() != cTransmitter::Outcome::Opened)
        return;
    transmitterConnected();
    ShowPagerConnected(true);
    reportConnection(true);
}

void DirectorPager::giveUpUnhanded(const QDateTime& now) {
    // Kept in order, so the oldest waits at the front.
    while (!m_handed.empty() &&
           m_handed.begin()->second.item.queued.msecsTo(now) >= kUnsentGiveUpMs) {
        const auto given = m_handed.extract(m_handed.begin());
        // Turned away by a full owner, the copy had an owner throughout: that one is named.
        WriteErrorLog(QStringLiteral("Pager error: message for pager ") +
                      given.mapped().item.pagerNumber +
                      (m_toldTurnedAway
                           ? QStringLiteral(" not sent: the copy of the program that owns the "
                                            "transmitter held as many copies as it takes and did "
                                            "not take this one within 5 minutes")
                           : QStringLiteral(" not sent: no copy of the program took the "
                                            "transmitter within 5 minutes")));
        finished(given.mapped().item);
    }
}

void DirectorPager::giveUpUnsent(const QDateTime& now) {
    if (foundTransmitter || !m_awaitedBack)
        return;
    // A page waits from when it was queued or, if later, from when the transmitter went away:
    // one that waited behind slow answers is not given up the moment the transmitter goes.
    const std::vector<cQueueItem> expired = q.TakeWhere([&](const cQueueItem& item) {
        return std::max(item.queued, m_lostAt).msecsTo(now) >= kUnsentGiveUpMs;
    });
    for (const cQueueItem& item : expired) {
        WriteErrorLog(QStringLiteral("Pager error: message for pager ") + item.pagerNumber +
                      QStringLiteral(" not sent: the USB transmitter did not come back within "
                                     "5 minutes"));
        finished(item);
    }
}

} // namespace tally
