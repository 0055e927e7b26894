#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace tally {

// True for the errors after which a port cannot be used until it is opened again.
bool IsPortUnusableError(long number);

// The open of a device that another program holds is refused with this error (8002): a search
// can tell it from a port that is not there, and pass over the device to the next one.
class PortHeldError : public TmError {
public:
    explicit PortHeldError(const QString& device);
};

// The line settings of a port in the control's text form, "9600,N,8,1": speed, parity
// (N, E, O, M, S), data bits (5 to 8) and stop bits (1, 1.5, 2).
struct SerialSettings {
    int baudRate = 9600;
    char parity = 'N';
    int dataBits = 8;
    QString stopBits = QStringLiteral("1");

    // Raises ErrorNumber::InvalidPropertyValue for a text that is not a valid setting.
    static SerialSettings parse(const QString& text);
    QString text() const;
};

// One serial port with the semantics of the port control: named by its device path, opened
// and closed, two handshake lines, and an input buffer that is read in whole or by the input
// length. Every operation on a port that is not open raises error 8018; once the device has
// gone away every operation raises error 8021 until the port is closed.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    const QString& portName() const { return m_portName; }
    // Takes effect at the next open.
    void setPortName(const QString& device) { m_portName = device; }

    const SerialSettings& settings() const { return m_settings; }
    void setSettings(const SerialSettings& settings);
    void setSettings(const QString& text) { setSettings(SerialSettings::parse(text)); }

    // How many bytes one read takes: 0 means every waiting byte.
    int inputLength() const { return m_inputLength; }
    void setInputLength(int length) { m_inputLength = length < 0 ? 0 : length; }

    virtual void open() = 0;
    // Closing a closed port does nothing; closing never raises an error.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True once the device went away; cleared by close.
    virtual bool isDead() const = 0;

    // The handshake lines may be set while the port is closed; they apply when it opens. A
    // device without them (a pseudo-terminal) ignores them.
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    // The DSR line, which the device at the far end raises while it is there. A port with no
    // view of its lines reports it off.
    virtual bool dataSetReady() { return false; }

    virtual int bytesWaiting() = 0;
    // Takes the waiting bytes, at most the input length of them; empty when none wait.
    virtual QByteArray read() = 0;
    // Hands the bytes to the device. A port may keep what the device cannot take at once and
    // pass it on later, in order, from the event loop; bytesToWrite() tells how much it keeps.
    virtual void write(const QByteArray& bytes) = 0;
    // The bytes written but not yet taken by the device; 0 once it has taken them all.
    virtual qsizetype bytesToWrite() const { return 0; }
    // Drops the bytes the device has not taken yet.
    virtual void discardOutput() {}
    virtual void clearInput() = 0;
    // Waits with the operating system's wait until at least `count` bytes are waiting or the
    // deadline passes; gives whether they are there.
    virtual bool waitForBytes(int count, const QDeadlineTimer& deadline) = 0;

protected:
    // Called when the settings change, so that an open port can apply them at once.
    virtual void applySettings() {}

    TmError notOpenError(const char* operation) const;
    TmError deviceGoneError(const QString& detail) const;
    // Takes up to the input length of bytes from the front of a buffer.
    QByteArray takeInput(QByteArray& buffer) const;

private:
    QString m_portName;
    SerialSettings m_settings;
    int m_inputLength = 0;
};

} // namespace tally
