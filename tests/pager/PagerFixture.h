#pragma once

#include "common/Log.h"
#include "common/Settings.h"
#include "link/DeviceLister.h"
#include "pager/PagerStation.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "platform/serial/SerialPort.h"
#include "session/StepPause.h"
#include "support/TestHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace tmtest {

// The transmitter in-process, behind a port: what the program writes reaches the station at
// once, unless the transmitter is told to take only so many bytes (the port keeps the rest
// until it takes them), and each of the station's writes is taken by one read, so that an
// answer split in two writes arrives in two receive ticks.
class StationLine final : public tally::SerialPort {
public:
    explicit StationLine(tally::sim::PagerStation& station) : m_station(station) {}

    void open() override { m_open = true; }
    void close() override {
        m_open = false;
        dead = false;
        m_kept.clear();
    }
    bool isOpen() const override { return m_open; }
    bool isDead() const override { return dead; }
    void setDtr(bool on) override { dtr = on; }
    void setRts(bool) override {}
    int bytesWaiting() override {
        return m_writes.empty() ? 0 : static_cast<int>(m_writes.front().size());
    }
    QByteArray read() override {
        if (m_writes.empty())
            return {};
        QByteArray chunk = m_writes.front();
        m_writes.pop_front();
        return chunk;
    }
    void write(const QByteArray& bytes) override {
        if (refuseWrites > 0) {
            --refuseWrites;
            throw tally::TmError(tally::ErrorNumber::PortIoFailed,
                                 "Serial port \"/dev/ttyUSB7\": write failed: the device took "
                                 "nothing within 2 seconds",
                                 "SerialPort");
        }
        m_kept += bytes;
        const qsizetype taken = takes < 0 ? m_kept.size() : std::min(takes, m_kept.size());
        if (takes >= 0)
            takes -= taken;
        pass(m_kept.left(taken));
        m_kept.remove(0, taken);
    }
    qsizetype bytesToWrite() const override { return m_kept.size(); }
    void discardOutput() override { m_kept.clear(); }
    // The transmitter takes what the port kept, and every byte from now on.
    void takeKept() {
        takes = -1;
        pass(m_kept);
        m_kept.clear();
    }
    void clearInput() override { m_writes.clear(); }
    bool waitForBytes(int, const QDeadlineTimer&) override { return !m_writes.empty(); }
    // Bytes from the transmitter that no frame asked for.
    void inject(const QByteArray& bytes) { m_writes.push_back(bytes); }
    // The late answers become due.
    void releaseLate() {
        for (QByteArray& chunk : m_station.releaseLate())
            m_writes.push_back(std::move(chunk));
    }
    // The oldest late answer becomes due.
    void releaseFirstLate() {
        for (QByteArray& chunk : m_station.releaseFirstLate())
            m_writes.push_back(std::move(chunk));
    }

    bool dtr = false;
    // How many more bytes the transmitter takes; -1 for every one.
    qsizetype takes = -1;
    // The device went away under the open port.
    bool dead = false;
    // So many writes fail as a device does that is there but takes nothing in time.
    int refuseWrites = 0;

private:
    void pass(const QByteArray& bytes) {
        for (QByteArray& chunk : m_station.receive(bytes))
            m_writes.push_back(std::move(chunk));
    }

    tally::sim::PagerStation& m_station;
    std::deque<QByteArray> m_writes;
    QByteArray m_kept;
    bool m_open = false;
};

// A pause of the user-interface thread: it returns at once, its length noted, with the test
// clock moved on by it as the thread would find it afterwards.
class NotedPause final : public tally::StepPause {
public:
    void pause(std::chrono::milliseconds duration) override {
        pauses.push_back(duration);
        testClock().advanceMs(duration.count());
    }
    std::vector<std::chrono::milliseconds> pauses;
};

inline void setPaging(bool on) {
    tally::SettingsStore::save(tally::kSettingsApp, "Settings", "PagingSystem", on ? "yes" : "no");
}
inline QString errorLog() {
    return readTextFile(tally::GetLogFileLocation() + "/ErrLog.log");
}
inline QString programLog() {
    return readTextFile(tally::GetLogFileLocation() + "/TMProLog.log");
}
inline int lineCount(const QString& log) {
    return static_cast<int>(log.split("\r\n", Qt::SkipEmptyParts).size());
}

// The one USB adapter of a pager transmitter, plugged in or not.
class OneAdapter final : public tally::SystemSerialDevices {
public:
    std::vector<tally::SerialDevice> list() const override {
        if (!plugged)
            return {};
        tally::SerialDevice device;
        device.path = "/dev/ttyUSB7";
        device.hardwareId = "FTDIBUS\\COMPORT&VID_2A3F&PID_0001";
        return {device};
    }
    bool plugged = true;
};

// Runs the event loop (the sockets, and the receive timers that take the transmitter's answers)
// until `done` holds; false when it does not within a minute.
inline bool until(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(20);
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace tmtest
