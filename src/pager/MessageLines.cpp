/*
 * Drains a device's buffered complete lines into JSON objects, stopping at the first bad line but
 * still returning the messages parsed before it.
 */
#include "pager/MessageLines.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tally {

QString MessageLineReader::tooLong() const {
    return QStringLiteral("a line longer than %1 bytes").arg(m_longestLine);
}

MessageLines MessageLineReader::take(QIODevice& device) const {
    MessageLines lines;
    while (device.canReadLine()) {
        // With a limit of 10, up to 12 bytes are read, so ten and "\r\n" fit; a piece without its
        // newline was cut off here.
        const QByteArray next = device.readLine(m_longestLine + 2);
        if (!next.endsWith('\n')) {
            lines.error = tooLong();
            return lines;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(next.trimmed(), &error);
        // A blank line or a JSON array ends the reading too.
        if (!document.isObject()) {
            lines.error = QStringLiteral("a message that is no JSON object (") +
                          error.errorString() + QLatin1Char(')');
            return lines;
        }
        lines.messages.push_back(document.object());
    }
    // What remains has no newline yet; within the limit it stays in the device for the next call.
    if (device.bytesAvailable() > m_longestLine)
        lines.error = tooLong();
    return lines;
}

} // namespace tally
