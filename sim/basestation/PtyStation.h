#pragma once

#include "LineServer.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

namespace tally::sim {

// A device at the far end of a serial line: it answers the bytes it receives, and may go away.
class LineDevice {
public:
    virtual ~LineDevice() = default;
    virtual QByteArray receive(const QByteArray& bytes) = 0;
    virtual bool portGone() const { return false; }
    // The line is plugged in again after it went away: the device answers from now on, with
    // what it held before.
    virtual void lineReturned() {}
};

// Serves a device (a base station, a cable terminal) on a pseudo-terminal, whose other side a
// program opens like any serial port. The device keeps its own handle on that side, so the
// line stays up while programs open and close it; the fault "port gone" closes both sides.
//
// With a link name the device is also found under that name (a symbolic link, as the system
// names an adapter by its identity), and it can be unplugged and plugged in again: unplugged
// (the fault "port gone", or the command "vanish"), its pseudo-terminal closes (a program
// that holds it open gets errors from then on) and the name disappears; plugged in (the
// command "return"), a new pseudo-terminal appears under the same name, and the device answers
// there with what it held before.
class PtyStation {
public:
    // A command line other than "vanish" and "return", run while the station's mutex is held;
    // answers, if at all, on `replyFd`.
    using Commands = std::function<void(const QByteArray& command, int replyFd)>;

    // Opens the pseudo-terminal; raises std::runtime_error when the system gives none.
    explicit PtyStation(LineDevice& station, QString linkPath = {}, Commands commands = nullptr);
    PtyStation(const PtyStation&) = delete;
    PtyStation& operator=(const PtyStation&) = delete;

    // The name a program opens: the link when there is one, else the pseudo-terminal.
    const QString& devicePath() const { return m_server.devicePath(); }

    // Serves on the calling thread until `commandFd` reaches its end (or fails), or, without
    // a link, the port went away. A `commandFd` of -1 serves until the port goes away or the
    // process ends. Lines read from `commandFd` are commands (with a link): "vanish" unplugs
    // the device, "return" plugs it in again; each unplugging and plugging in is told on
    // `replyFd` with a line "VANISHED" or "RETURNED". Other lines go to the commands.
    void serve(int commandFd, int replyFd = -1) { m_server.serve(commandFd, replyFd); }
    // Serves on a thread of its own until stop() or destruction.
    void start() { m_server.start(); }
    void stop() { m_server.stop(); }

    // Held while the station handles bytes: take it to look at or change the station while
    // it serves on its thread.
    std::mutex& stationMutex() { return m_mutex; }

private:
    // Hands the program's bytes to the station and its answers back; false when the port went
    // away with them.
    bool take(PtyLine& line, const QByteArray& bytes);

    LineDevice& m_station;
    std::mutex m_mutex;
    // Last, so that it stops serving before the rest goes.
    LineServer m_server;
};

} // namespace tally::sim
