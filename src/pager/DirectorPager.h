#pragma once

#include "pager/cQueue.h"
#include "pager/cTransmitter.h"
#include "session/IntakeNeighbours.h"

#include <QDateTime>
#include <QTimer>

namespace tally {

// The pager queue and the transmitter together: each queued message goes out when the
// transmitter has acknowledged the one before with "RXOK". The acknowledgement is looked for
// in everything received since the last one, so it may arrive in pieces. A message whose
// acknowledgement does not come within the time-out is given up with one error-log line, so
// the queue never waits for good.
class DirectorPager final : public PagerMessages {
public:
    static constexpr qint64 kAcknowledgeTimeoutMs = 10000;
    static constexpr int kReceiveIntervalMs = 100;

    DirectorPager();

    // Finds and opens the transmitter; the receive timer runs while one is connected.
    bool Init();
    // A device arrived or went away: finds the transmitter again and notes the outcome in
    // "\USBComErr.log".
    bool DeviceChanged(bool arrival, const QString& deviceName);

    bool transmitterFound() const override { return foundTransmitter; }
    void enqueue(const QString& pagerNumber, const QString& message) override;
    void startSending() override;

    // Queues the test message for one pager and sends the oldest waiting item at once.
    void SendTestMessage(const QString& pagerNumber);

    // The receive timer's handler: passes on what the transmitter answered and gives up a
    // message whose acknowledgement is overdue.
    void ReceiveTick();

    cQueue q;
    cTransmitter xmit;
    bool foundTransmitter = false;

private:
    // Hands out the next item; items that could not be sent are passed over at once.
    void sendNext();
    void q_OnChange(const cQueueItem& item);
    void xmit_OnChange(const QString& rslt);

    QString m_sinceAcknowledge;
    QDateTime m_sentAt;
    QString m_waitingPager;
    bool m_passedOver = false;
    QTimer m_receiveTimer;
};

} // namespace tally
