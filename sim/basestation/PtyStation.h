#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <thread>

namespace tally::sim {

// A device at the far end of a serial line: it answers the bytes it receives, and may go away.
class LineDevice {
public:
    virtual ~LineDevice() = default;
    virtual QByteArray receive(const QByteArray& bytes) = 0;
    virtual bool portGone() const { return false; }
};

// Serves a device (a base station, a cable terminal) on a pseudo-terminal, whose other side a
// program opens like any serial port. The device keeps its own handle on that side, so the
// line stays up while programs open and close it; the fault "port gone" closes both sides.
class PtyStation {
public:
    // Opens the pseudo-terminal; raises std::runtime_error when the system gives none.
    explicit PtyStation(LineDevice& station);
    ~PtyStation();
    PtyStation(const PtyStation&) = delete;
    PtyStation& operator=(const PtyStation&) = delete;

    // The device path a program opens.
    const QString& devicePath() const { return m_path; }

    // Serves on the calling thread until `stopFd` reaches its end (or fails), or the port
    // went away. A `stopFd` of -1 serves until the port goes away or the process ends.
    void serve(int stopFd);
    // Serves on a thread of its own until stop() or destruction.
    void start();
    void stop();

    // Held while the station handles bytes: take it to look at or change the station while
    // it serves on its thread.
    std::mutex& stationMutex() { return m_mutex; }

private:
    void closeLine();

    LineDevice& m_station;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
};

} // namespace tally::sim
