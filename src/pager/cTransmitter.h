#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace tally {

// The paging transmitter on a USB serial adapter. It is found among the serial ports by its
// hardware id, opened on the program's second port, and takes one frame per message:
// 0x19, "R", the pager address, 0x8A, the message, 0x18. It answers what it received; the
// receive tick hands that text on through OnChange.
class cTransmitter {
public:
    // The hardware id prefix of the transmitter's adapter, compared without regard to case.
    static inline const QString kHardwareIdPrefix = QStringLiteral("FTDIBUS\\COMPORT&VID_2");

    cTransmitter() = default;
    ~cTransmitter();
    cTransmitter(const cTransmitter&) = delete;
    cTransmitter& operator=(const cTransmitter&) = delete;

    // Raised by ReceiveTick with the text received since the last tick.
    std::function<void(const QString& rslt)> OnChange;

    // The device path of the transmitter found by the last successful Init or Reopen.
    QString ComPortNumber;

    enum class Outcome {
        Opened,
        NotFound,
        NotOpened, // found, but its port cannot be opened (another program may hold it)
    };

    // Finds the transmitter and (re)opens the second port on it at "9600,N,8,1" with DTR
    // raised. The second port is closed first whatever follows. The outcome goes to the
    // program log, and a port that cannot be opened to the error log.
    Outcome Init();
    // The same as a retry while the transmitter is away: only an opened port is logged.
    Outcome Reopen();
    // The open port failed (the device went away under it): it is of no use until reopened.
    static bool PortFailed();
    // Writes one frame without waiting for the device: what it cannot take at once goes as
    // it takes it, from the event loop (Writing() meanwhile). Nor does it wait for the answer:
    // the receive tick takes that.
    void SendMessageToPager(const QString& address, const QString& message);
    // Part of the last frame still waits for the device to take it.
    static bool Writing();
    // Drops what the device has not taken of the last frame.
    static void AbandonFrame();
    // The device path of the first transmitter among the serial ports; empty when none is.
    static QString DetectTransmitter();
    // Every run of spaces becomes one space; tabs and other white space stay.
    static QString NormalizeSpaces(const QString& text);
    // The frame bytes for one message. A byte that would end or restart the frame (0x18,
    // 0x19, 0x8A) is sent as "?".
    static QByteArray PagerFrame(const QString& address, const QString& message);

    // The port's receive event: takes the waiting bytes and raises OnChange with everything
    // received since the last tick, when there is any.
    void ReceiveTick();

private:
    Outcome open(bool logFailure);
    // Moves the port's waiting bytes into the receive buffer; a port that failed gives none.
    void gather();

    QByteArray m_received;
};

} // namespace tally
