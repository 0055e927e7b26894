#pragma once

// Serves a simulated device on a pseudo-terminal line, shared by the simulated base station
// and the simulated pager transmitter: waits on the line and on a command pipe, hands what the
// program writes to the device, and unplugs and plugs in the line on the commands "vanish" and
// "return".

#include "PtyLine.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <thread>

namespace tally::sim {

class LineServer {
public:
    // What the device does; each hook runs on the serving thread, and takes whatever lock
    // guards the device itself.
    struct Hooks {
        // Bytes the program wrote on `line`. Returns false when the device went away with
        // them: the line is then unplugged.
        std::function<bool(PtyLine& line, const QByteArray& bytes)> received = nullptr;
        // Before each wait: the device may act on its own on `line` (null while unplugged).
        // Returns the milliseconds until it wants to be asked again, -1 for no time.
        std::function<int(PtyLine* line)> idle = nullptr;
        // Before "vanish" unplugs `line`.
        std::function<void(PtyLine& line)> vanishing = nullptr;
        // Before "return" plugs a new line in.
        std::function<void()> returning = nullptr;
        // A command line other than "vanish" and "return", whatever the link; answers, if at
        // all, on `replyFd`.
        using Command = std::function<void(const QByteArray& command, int replyFd)>;
        Command command = nullptr;
    };

    // Opens the line, named at `linkPath` when there is one (only then can it be unplugged
    // and plugged in again); raises std::runtime_error when the system gives none.
    LineServer(QString linkPath, PtyLine::Writes writes, Hooks hooks);
    // Stops serving, then unplugs the line.
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // The name a program opens: the link when there is one, else the pseudo-terminal.
    const QString& devicePath() const { return m_linkPath.isEmpty() ? m_path : m_linkPath; }
    bool isPlugged() const { return m_line.has_value(); }

    // Serves on the calling thread until `commandFd` reaches its end (or fails), or, without
    // a link, the line is unplugged. A `commandFd` of -1 serves until then or until the
    // process ends. Lines read from `commandFd` are commands (with a link): "vanish" unplugs
    // the line, "return" plugs a new one in; each is told on `replyFd` with a line
    // "VANISHED" or "RETURNED", as is the device going away by itself. Other lines go to the
    // command hook.
    void serve(int commandFd, int replyFd = -1);
    // Serves on a thread of its own until stop() or destruction.
    void start();
    void stop();

private:
    void plugIn();
    void unplug(int replyFd);
    // Runs the commands of the complete lines in `pending`.
    void runCommands(QByteArray& pending, int replyFd);

    const QString m_linkPath;
    const PtyLine::Writes m_writes;
    const Hooks m_hooks;
    QString m_path;
    std::optional<PtyLine> m_line;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace tally::sim
