#pragma once

#include "pager/cQueue.h"
#include "pager/cTransmitter.h"
#include "session/intake/IntakeNeighbours.h"

#include <QDateTime>
#include <QTimer>

namespace tally {

// The pager queue and the transmitter together: each queued message goes out when the
// transmitter has acknowledged the one before with "RXOK". The acknowledgement is looked for
// in everything received since the last one, so it may arrive in pieces. A message whose
// acknowledgement does not come within the time-out after its write is given up with one
// error-log line, so the queue never waits for good. The transmitter answers its frames in
// order, so an answer after a give-up is the given-up frame's: the next message waits for it
// (or for the same time again) and the answer is dropped, never counted for the next one.
// Nothing here waits: frames are written at once and the answers taken by the receive timer.
class DirectorPager final : public PagerMessages {
public:
    static constexpr qint64 kAcknowledgeTimeoutMs = 10000;
    // How long after a give-up the given-up frame's answer is still waited for.
    static constexpr qint64 kLateAnswerWaitMs = 10000;
    static constexpr int kReceiveIntervalMs = 100;

    DirectorPager();

    // Finds and opens the transmitter; the receive timer runs while one is connected. When
    // none is found, the answer of a frame still waiting is not waited for any longer.
    bool Init();
    // A device arrived or went away: finds the transmitter again and notes the outcome in
    // "\USBComErr.log".
    bool DeviceChanged(bool arrival, const QString& deviceName);

    bool transmitterFound() const override { return foundTransmitter; }
    void enqueue(const QString& pagerNumber, const QString& message) override;
    void startSending() override;

    // Queues the test message for one pager and sends the oldest waiting item at once.
    void SendTestMessage(const QString& pagerNumber);

    // The receive timer's handler: passes on what the transmitter answered, gives up a
    // message whose acknowledgement is overdue and sends the next one when a given-up
    // message's answer is no longer waited for.
    void ReceiveTick();

    cQueue q;
    cTransmitter xmit;
    bool foundTransmitter = false;

private:
    // What the queue waits for.
    enum class Awaiting {
        Nothing,
        Answer,     // the answer of the frame written at m_since
        LateAnswer, // the answer of the frame given up at m_since
    };

    // Hands out the next item; items that could not be sent are passed over at once.
    void sendNext();
    void q_OnChange(const cQueueItem& item);
    void xmit_OnChange(const QString& rslt);

    QString m_sinceAcknowledge;
    Awaiting m_awaiting = Awaiting::Nothing;
    QDateTime m_since;
    QString m_waitingPager;
    bool m_passedOver = false;
    QTimer m_receiveTimer;
};

} // namespace tally
