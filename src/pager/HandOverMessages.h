#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

namespace tally {

struct cQueueItem;

// The messages between the copies, JSON objects one a line. Both ends are the same build of
// the program, so the wire changes with it freely. Ids travel as text: a JSON number holds no
// 64-bit integer whole.
//   copy to owner:  {"page":id,"pager","message","queued","test"}  a page handed over
//   owner to copy:  {"taken":id}                 the page is queued at the owner
//                   {"refused":id,"why"}         the page is not taken, and never will be
//                   {"done":id}                  the page is sent or given up
//                   {"connected","takes"}        how the owner's transmitter stands
//                   {"full":count}               it holds `count` copies and takes no more;
//                                                the connection closes
// The owner answers each page once with "taken" or "refused", and each page taken once more
// with "done"; it sends "connected" first to a copy it takes, "full" alone to one it does not.
namespace HandOverMessages {

inline const QString kPage = QStringLiteral("page");
inline const QString kPager = QStringLiteral("pager");
inline const QString kMessage = QStringLiteral("message");
inline const QString kQueued = QStringLiteral("queued");
inline const QString kTest = QStringLiteral("test");
inline const QString kTaken = QStringLiteral("taken");
inline const QString kRefused = QStringLiteral("refused");
inline const QString kWhy = QStringLiteral("why");
inline const QString kDone = QStringLiteral("done");
inline const QString kConnected = QStringLiteral("connected");
inline const QString kTakes = QStringLiteral("takes");
inline const QString kFull = QStringLiteral("full");

// The id `message` holds under `key`; none when it holds no number there.
std::optional<quint64> id(const QJsonObject& message, const QString& key);

QJsonObject page(quint64 id, const cQueueItem& item, bool test);
// An answer about the page of `id`: kTaken or kDone.
QJsonObject answer(const QString& key, quint64 id);
QJsonObject refused(quint64 id, const QString& why);
QJsonObject state(bool connected, bool takesPages);
QJsonObject full(std::size_t connections);

// The message as its line on the wire.
QByteArray line(const QJsonObject& message);

} // namespace HandOverMessages

} // namespace tally
