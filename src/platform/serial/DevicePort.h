#pragma once

#include "platform/serial/DeviceHold.h"
#include "platform/serial/SerialPort.h"

#include <QSocketNotifier>

#include <memory>
#include <sys/types.h>

namespace tally {

// A serial port on a device file (a serial adapter, a USB virtual serial port or a
// pseudo-terminal), through termios. Input is gathered into the port's own buffer, so that
// waiting for more bytes sleeps in poll() until new ones arrive. A write never waits for the
// device: what it cannot take at once is kept and passed on, in order, from the event loop as
// it takes more (and while waitForBytes waits). An open port holds its device
// alone (DeviceHold): a device another program holds is refused with error 8002 before anything
// is sent or set on it.
class DevicePort final : public SerialPort {
public:
    // Far more than any frame or command: a device that leaves this much untaken takes nothing.
    static constexpr qsizetype kMaxKeptBytes = 64 * 1024;

    DevicePort() = default;
    explicit DevicePort(const QString& device) { setPortName(device); }
    ~DevicePort() override;
    DevicePort(const DevicePort&) = delete;
    DevicePort& operator=(const DevicePort&) = delete;

    void open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    bool isDead() const override { return m_dead; }

    void setDtr(bool on) override;
    void setRts(bool on) override;
    // The DSR line; a device without modem lines (a pseudo-terminal) reads the line's stand-in.
    bool dataSetReady() override;

    int bytesWaiting() override;
    QByteArray read() override;
    // Raises the write error when the device has not taken so much kept before it that more
    // would exceed kMaxKeptBytes.
    void write(const QByteArray& bytes) override;
    qsizetype bytesToWrite() const override { return m_output.size(); }
    void discardOutput() override;
    void clearInput() override;
    bool waitForBytes(int count, const QDeadlineTimer& deadline) override;

protected:
    void applySettings() override;

private:
    void requireUsable(const char* operation) const;
    // Reads every byte the device holds into the buffer without waiting.
    void gather();
    void setLine(int line, bool on);
    // Writes what the device takes of the kept output now, and watches for room for the rest.
    void passOnOutput();
    // The write notifier's handler: a failure has no caller to go to, so it leaves the port
    // of no use until opened again, and the next operation says so.
    void deviceWritable();
    void watchWritable(bool on);
    [[noreturn]] void fail(const char* operation, int error);

    int m_fd = -1;
    dev_t m_device = 0; // the open device's number
    std::unique_ptr<DeviceHold> m_hold;
    bool m_dead = false;
    bool m_dtr = false;
    bool m_rts = false;
    QByteArray m_input;
    QByteArray m_output;                         // written, not yet taken by the device
    std::unique_ptr<QSocketNotifier> m_writable; // made when output is first kept
};

} // namespace tally
