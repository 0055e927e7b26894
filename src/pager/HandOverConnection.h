#pragma once

#include "pager/MessageLines.h"
#include "platform/LocalSockets.h"

#include <QJsonObject>
#include <QLocalSocket>

#include <functional>
#include <memory>
#include <vector>

namespace tally {

// One connection between two copies, from its start to its end: its messages read as they come,
// what is sent to it, and its close. A connection that sends what is no message, or reads
// nothing of what it is told, is closed with one error-log line naming the peer. Ended is raised
// once, from the event loop, never inside a call to this connection; its owner may then destroy
// it.
class HandOverConnection final {
public:
    // The longest line either end takes: a page with the longest message, every character
    // escaped, fits many times over.
    static constexpr qsizetype kLongestLine = 4096;
    // What may wait for a peer that does not read before its connection is closed.
    static constexpr qsizetype kLongestBacklog = 64 * 1024;

    // `peer` names the other end in the error log ("a copy").
    HandOverConnection(std::unique_ptr<QLocalSocket> socket, QString peer);
    ~HandOverConnection();
    HandOverConnection(const HandOverConnection&) = delete;
    HandOverConnection& operator=(const HandOverConnection&) = delete;

    // The messages of each read, in order; none comes once the connection is closing.
    std::function<void(const std::vector<QJsonObject>& messages)> Messages;
    // The peer went, or the connection was closed.
    std::function<void()> Ended;

    // Reads what waits (what came with the connection), from the main loop: every read of a
    // connection comes there, so no message is handled inside a wait of the window's thread.
    void read();
    // Sends one message; one that the peer leaves unread too long closes the connection.
    void send(const QJsonObject& message);
    // Closes the connection from the event loop, with one error-log line saying why.
    void close(const QString& why);
    bool closing() const { return m_closing; }

private:
    void readNow();
    void end();
    // Runs a step from the main loop while the connection lives.
    void fromMainLoop(std::function<void()> step);

    std::unique_ptr<QLocalSocket> m_socket;
    SocketWriter m_writer;
    const QString m_peer;
    const MessageLineReader m_reader;
    bool m_closing = false;
    bool m_ended = false;
    // Lives as long as the connection: the close's late end finds out whether it still does.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tally
