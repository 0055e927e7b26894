#pragma once

// What the main program, the `applink` process and the app-server client library share: the
// app items, the reply of a request, the error numbers of a call that got no reply, and the
// framing of the messages between the program and `applink`. docs/app-server-wire.md
// describes both wires.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally {

// Every item class of a request; each property is a text.
enum class AppItemKind {
    Section,
    Player,
    Movement,
    HandRecord,
    BoardAnalysis,
    BoardResult,
    BoardPercentage,
    SessionRanking,
    TdCall,
};

// The class name as the wire carries it ("SectionItem", ...).
QString AppItemClassName(AppItemKind kind);
std::optional<AppItemKind> AppItemKindNamed(const QString& className);
// The property names in the order of the item's interface, which is also the wire's order.
const QStringList& AppItemProperties(AppItemKind kind);

// One item: its texts by property position; a property never set is empty.
class AppItem {
public:
    explicit AppItem(AppItemKind kind);

    AppItemKind kind() const { return m_kind; }
    const QStringList& values() const { return m_values; }
    QString value(const QString& property) const;
    // Raises InvalidArgument for a name the item's class does not have.
    void set(const QString& property, const QString& text);

    // {"Class": <class name>, <property>: <text>, ...}; from JSON raises InvalidArgument for an
    // unknown class or a value that is not text.
    QJsonObject toJson() const;
    static AppItem fromJson(const QJsonObject& object);

    bool operator==(const AppItem&) const = default;

private:
    AppItemKind m_kind;
    QStringList m_values;
};

using AppItemList = QList<AppItem>;

// The reply of an app-server request that was answered.
struct AppReply {
    bool success = false;
    QString replyText;
    QStringList errors;

    QJsonObject toJson() const;
    // Raises InvalidArgument when the object has no Boolean "Success" or a field of another type.
    static AppReply fromJson(const QJsonObject& object);
};

// Why a call got no reply. The numbers are this program's own, outside the run-time ranges.
namespace AppCallError {
constexpr long Transport = 31001;      // no connection, or the connection broke
constexpr long Certificate = 31002;    // the server's certificate was refused
constexpr long TimedOut = 31003;       // no reply within the time-out
constexpr long HttpStatus = 31004;     // the server answered with an HTTP error
constexpr long MalformedReply = 31005; // the reply body is not the reply object
constexpr long LinkDied = 31006;       // `applink` ended during the call
constexpr long LinkProtocol = 31007;   // `applink` wrote something that is not a message
constexpr long LinkSilent = 31008;     // `applink` did not answer in time and was ended
constexpr long ReplyTooLarge = 31009;  // the reply is longer than the client accepts
constexpr long LinkBusy = 31010;       // the connection is still waiting for another answer
constexpr long PlainHttp = 31011;      // the password would go over plain HTTP
constexpr long LibraryMissing = 48;    // the client library cannot be loaded
} // namespace AppCallError

// The messages between the program and `applink`: a 4-byte big-endian length, then that many
// bytes of a UTF-8 JSON object.
QByteArray FrameMessage(const QJsonObject& message);

// Collects bytes and hands out the whole messages among them.
class MessageReader {
public:
    // The largest message accepted; a longer announced length is a protocol error.
    static constexpr quint32 kMaxMessage = 64u * 1024u * 1024u;

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole message, or nothing while it is incomplete. Raises InvalidArgument on a
    // length past the limit or a body that is not a JSON object.
    std::optional<QJsonObject> next();
    bool hasPartial() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
};

} // namespace tally
