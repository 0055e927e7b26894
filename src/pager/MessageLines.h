#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

class QIODevice;

namespace tally {

// What one read of a connection gave: the messages of its complete lines, in order, and apart
// from them why reading stopped, if it did (a line that is no JSON object, or longer than the
// longest taken). Once there is an error the connection is of no further use.
struct MessageLines {
    std::vector<QJsonObject> messages;
    QString error;
};

// Reads a connection's lines, one JSON object a line.
class MessageLineReader final {
public:
    explicit MessageLineReader(qsizetype longestLine) : m_longestLine(longestLine) {}

    // Every complete line waiting on `device`; a line still open waits for its end unless it is
    // already longer than the longest line.
    MessageLines take(QIODevice& device) const;

private:
    QString tooLong() const;

    const qsizetype m_longestLine;
};

} // namespace tally
