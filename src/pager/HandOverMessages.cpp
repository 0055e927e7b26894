/*
 * Builds the JSON objects the copies exchange, reads ids back out of them, and turns an object
 * into its line.
 */
#include "pager/HandOverMessages.h"

#include "pager/cQueue.h"

#include <QJsonDocument>

namespace tally::HandOverMessages {

namespace {

QString idText(quint64 id) {
    return QString::number(id);
}

} // namespace

std::optional<quint64> id(const QJsonObject& message, const QString& key) {
    bool valid = false;
    // A missing key or a JSON number reads as empty text, which fails to parse: "7" in quotes
    // gives 7, a bare 7 gives none.
    const quint64 number = message.value(key).toString().toULongLong(&valid);
    if (!valid)
        return std::nullopt;
    return number;
}

QJsonObject page(quint64 id, const cQueueItem& item, bool test) {
    return {{kPage, idText(id)},
            {kPager, item.pagerNumber},
            {kMessage, item.message},
            {kQueued, idText(quint64(item.queued.toMSecsSinceEpoch()))},
            {kTest, test}};
}

QJsonObject answer(const QString& key, quint64 id) {
    return {{key, idText(id)}};
}

QJsonObject refused(quint64 id, const QString& why) {
    return {{kRefused, idText(id)}, {kWhy, why}};
}

QJsonObject state(bool connected, bool takesPages) {
    return {{kConnected, connected}, {kTakes, takesPages}};
}

QJsonObject full(std::size_t connections) {
    return {{kFull, idText(connections)}};
}

QByteArray line(const QJsonObject& message) {
    // Compact output has no line breaks of its own and escapes those inside strings, so the
    // newline added here is the line's only one.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace tally::HandOverMessages
