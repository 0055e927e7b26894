#include "pager/DirectorPager.h"

#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

namespace tally {

namespace {

const QString kAcknowledge = QStringLiteral("RXOK");

} // namespace

DirectorPager::DirectorPager() {
    q.OnChange = [this](const cQueueItem& item) { q_OnChange(item); };
    xmit.OnChange = [this](const QString& rslt) { xmit_OnChange(rslt); };
    m_receiveTimer.setInterval(kReceiveIntervalMs);
    QObject::connect(&m_receiveTimer, &QTimer::timeout, &m_receiveTimer, [this] { ReceiveTick(); });
}

bool DirectorPager::Init() {
    foundTransmitter = xmit.Init();
    m_sinceAcknowledge.clear();
    if (foundTransmitter) {
        m_receiveTimer.start();
        return true;
    }
    m_receiveTimer.stop();
    if (m_awaiting != Awaiting::Nothing) {
        // The transmitter is gone: no answer can come, and what waits cannot be sent.
        m_awaiting = Awaiting::Nothing;
        sendNext();
    }
    return false;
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
    q.Enqueue({pagerNumber, message});
}

void DirectorPager::startSending() {
    if (!q.DequeueInProgress)
        sendNext();
}

void DirectorPager::SendTestMessage(const QString& pagerNumber) {
    q.Enqueue({pagerNumber, GetText(1699).replace(QStringLiteral("%p"), pagerNumber)});
    sendNext();
}

void DirectorPager::sendNext() {
    do {
        m_passedOver = false;
        q.CheckCount();
    } while (m_passedOver);
}

void DirectorPager::q_OnChange(const cQueueItem& item) {
    m_awaiting = Awaiting::Nothing;
    if (!foundTransmitter) {
        WriteErrorLog(QStringLiteral("Pager error: USB transmitter not found; message for pager ") +
                      item.pagerNumber + QStringLiteral(" not sent"));
        m_passedOver = true;
        return;
    }
    const QDateTime written = Clock::current().now();
    try {
        xmit.SendMessageToPager(item.pagerNumber, item.message);
    } catch (const TmError& error) {
        WriteErrorLog(
            ErrorLogText(QStringLiteral("SendPagerMessage; Pager=") + item.pagerNumber, error));
        m_passedOver = true;
        return;
    }
    m_waitingPager = item.pagerNumber;
    m_since = written;
    m_awaiting = Awaiting::Answer;
}

void DirectorPager::xmit_OnChange(const QString& rslt) {
    m_sinceAcknowledge += rslt;
    if (!m_sinceAcknowledge.contains(kAcknowledge)) {
        // Only the tail can still become part of an acknowledgement.
        m_sinceAcknowledge = m_sinceAcknowledge.right(kAcknowledge.size() - 1);
        return;
    }
    m_sinceAcknowledge.clear();
    if (m_awaiting == Awaiting::Nothing)
        return; // no frame waits for an answer
    // The answer of the frame written last, or the late one of the frame given up: either
    // way the next message may go.
    m_awaiting = Awaiting::Nothing;
    sendNext();
}

void DirectorPager::ReceiveTick() {
    xmit.ReceiveTick();
    const QDateTime now = Clock::current().now();
    if (m_awaiting == Awaiting::Answer && m_since.msecsTo(now) >= kAcknowledgeTimeoutMs) {
        WriteErrorLog(QStringLiteral("Pager error: no acknowledgement from the transmitter "
                                     "within 10 seconds; pager=") +
                      m_waitingPager);
        m_awaiting = Awaiting::LateAnswer;
        m_since = m_since.addMSecs(kAcknowledgeTimeoutMs);
    }
    if (m_awaiting == Awaiting::LateAnswer && m_since.msecsTo(now) >= kLateAnswerWaitMs) {
        m_awaiting = Awaiting::Nothing;
        m_sinceAcknowledge.clear();
        sendNext();
    }
}

} // namespace tally
