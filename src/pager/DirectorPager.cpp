#include "pager/DirectorPager.h"

#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "platform/Error.h"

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
    if (foundTransmitter)
        m_receiveTimer.start();
    else
        m_receiveTimer.stop();
    return foundTransmitter;
}

bool DirectorPager::DeviceChanged(bool arrival, const QString& deviceName) {
    const bool found = Init();
    WriteLogLine(QStringLiteral("\\USBComErr.log"),
                 (arrival ? QStringLiteral("DeviceArrival: transmitter=")
                          : QStringLiteral("DeviceRemoval: transmitter=")) +
                     (found ? QStringLiteral("True") : QStringLiteral("False")) +
                     QStringLiteral(";DeviceName=") + deviceName);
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
    m_sentAt = QDateTime();
    if (!foundTransmitter) {
        WriteErrorLog(QStringLiteral("Pager error: USB transmitter not found; message for pager ") +
                      item.pagerNumber + QStringLiteral(" not sent"));
        m_passedOver = true;
        return;
    }
    try {
        xmit.SendMessageToPager(item.pagerNumber, item.message);
    } catch (const TmError& error) {
        WriteErrorLog(
            ErrorLogText(QStringLiteral("SendPagerMessage; Pager=") + item.pagerNumber, error));
        m_passedOver = true;
        return;
    }
    m_waitingPager = item.pagerNumber;
    m_sentAt = Clock::current().now();
}

void DirectorPager::xmit_OnChange(const QString& rslt) {
    m_sinceAcknowledge += rslt;
    if (!m_sinceAcknowledge.contains(kAcknowledge)) {
        // Only the tail can still become part of an acknowledgement.
        m_sinceAcknowledge = m_sinceAcknowledge.right(kAcknowledge.size() - 1);
        return;
    }
    m_sinceAcknowledge.clear();
    sendNext();
}

void DirectorPager::ReceiveTick() {
    xmit.ReceiveTick();
    if (!q.DequeueInProgress || !m_sentAt.isValid() ||
        m_sentAt.msecsTo(Clock::current().now()) < kAcknowledgeTimeoutMs)
        return;
    WriteErrorLog(QStringLiteral("Pager error: no acknowledgement from the transmitter within "
                                 "10 seconds; pager=") +
                  m_waitingPager);
    m_sentAt = QDateTime();
    m_sinceAcknowledge.clear();
    sendNext();
}

} // namespace tally
