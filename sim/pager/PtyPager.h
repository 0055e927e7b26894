#pragma once

#include "pager/PagerStation.h"

#include <QString>
#include <mutex>
#include <thread>

namespace tally::sim {

// Serves a pager transmitter on a pseudo-terminal, whose other side the program opens like
// any serial port. Each answer goes out in writes of its own; late answers go out when the
// delay has passed after their frame.
class PtyPager {
public:
    // Opens the pseudo-terminal; raises std::runtime_error when the system gives none.
    PtyPager(PagerStation& station, int lateMs);
    ~PtyPager();
    PtyPager(const PtyPager&) = delete;
    PtyPager& operator=(const PtyPager&) = delete;

    const QString& devicePath() const { return m_path; }

    // Serves on the calling thread until `stopFd` reaches its end (-1: until the process
    // ends).
    void serve(int stopFd);
    // Serves on a thread of its own until stop() or destruction.
    void start();
    void stop();

    // Held while the station handles bytes.
    std::mutex& stationMutex() { return m_mutex; }

private:
    void send(const std::vector<QByteArray>& writes);

    PagerStation& m_station;
    const int m_lateMs;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
};

} // namespace tally::sim
