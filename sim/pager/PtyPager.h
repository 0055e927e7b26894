#pragma once

#include "LineServer.h"
#include "pager/PagerStation.h"

#include <QString>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace tally::sim {

// Serves a pager transmitter on a pseudo-terminal, whose other side the program opens like
// any serial port. Each answer goes out in writes of its own; a late answer goes out when the
// delay has passed after its frame.
//
// With a link name the transmitter is also found under that name (a symbolic link, as the
// system names an adapter by its identity). It can then be unplugged and plugged in again:
// unplugged, its pseudo-terminal closes (a program that holds it open gets errors from then
// on) and the name disappears; plugged in, a new pseudo-terminal appears under the same name.
class PtyPager {
public:
    // Opens the pseudo-terminal; raises std::runtime_error when the system gives none.
    PtyPager(PagerStation& station, int lateMs, QString linkPath = {});
    ~PtyPager();
    PtyPager(const PtyPager&) = delete;
    PtyPager& operator=(const PtyPager&) = delete;

    // The name the program opens: the link when there is one, else the pseudo-terminal.
    const QString& devicePath() const { return m_server.devicePath(); }

    // Serves on the calling thread until `commandFd` reaches its end (-1: until the process
    // ends). Lines read from it are commands: "vanish" unplugs the transmitter, "return"
    // plugs it in again; each one done is answered on `replyFd` with a line "VANISHED" or
    // "RETURNED".
    void serve(int commandFd, int replyFd = -1) { m_server.serve(commandFd, replyFd); }
    // Serves on a thread of its own until stop() or destruction.
    void start() { m_server.start(); }
    void stop() { m_server.stop(); }

    // Held while the station handles bytes.
    std::mutex& stationMutex() { return m_mutex; }
    // Each frame is told on `fd` as it is taken, in a line "TOOK <address> <message>"; before
    // serving.
    void tellFrames(int fd) { m_tellFd = fd; }

private:
    using Moment = std::chrono::steady_clock::time_point;

    static void send(PtyLine& line, const std::vector<QByteArray>& writes);
    // Hands bytes from the program to the station and sends its answers.
    void take(PtyLine& line, const QByteArray& bytes);
    // Takes what the program wrote before the line goes: an unplugged transmitter has received
    // every byte written before it went.
    void drain(PtyLine& line);
    // Answers the transmitter still held go with it when it is unplugged.
    void dropLate();
    // Milliseconds until the next late answer is due; -1 when none waits.
    int msUntilLate() const;
    void sendDueLate(PtyLine& line);

    PagerStation& m_station;
    const std::chrono::milliseconds m_late;
    std::deque<Moment> m_lateDue;
    std::mutex m_mutex;
    int m_tellFd = -1;
    // Last, so that it stops serving before the rest goes.
    LineServer m_server;
};

} // namespace tally::sim
