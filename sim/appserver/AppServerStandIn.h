#pragma once

// The app server's side, for tests and the run script: HTTPS on 127.0.0.1 with a given
// certificate, a scripted answer per operation and a log of the requests it received. It
// serves from a thread of its own, so that a caller may block on a call to it.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tally::sim {

struct ScriptedReply {
    enum class Kind {
        Accept,        // {"Success": true, ...}
        Refuse,        // {"Success": false, "Errors": errors}
        HttpError,     // HTTP 500
        NotJson,       // a body that is no JSON
        TruncatedJson, // the reply object cut short
        NoSuccessFlag, // a JSON object without "Success"
        Drop,          // the connection closed without an answer
        Silent,        // the connection kept open and never answered
        HugeAnnounced, // a 200 announcing a body of 1 GiB, sent until the client gives up
        HugeStreamed,  // a 200 without a length, its body of 1 GiB streamed until the client
                       // gives up
        ChunkOverflow, // a chunked 200 whose second chunk announces 2^63 - 1 bytes, then 1 GiB
                       // of it streamed until the client gives up
    };
    Kind kind = Kind::Accept;
    QStringList errors;
    QString replyText;
    int delayMs = 0;   // the answer waits this long
    bool held = false; // the answer waits for `AppServerStandIn::release` instead of a delay

    static ScriptedReply refuse(QStringList texts) {
        return {Kind::Refuse, std::move(texts), {}, 0};
    }
    static ScriptedReply of(Kind kind, int delayMs = 0) { return {kind, {}, {}, delayMs}; }
    // An answer of that kind that waits until the test releases it.
    static ScriptedReply heldBack(Kind kind = Kind::Accept) { return {kind, {}, {}, 0, true}; }
};

struct ReceivedRequest {
    QString operation; // the path's last part: /api/<operation>
    QByteArray body;
};

class AppServerStandIn {
public:
    // The PEM files of the server's certificate (chain) and key. Raises std::runtime_error when
    // they cannot be read or no port can be had.
    AppServerStandIn(const QString& certificatePath, const QString& keyPath, quint16 port = 0);
    ~AppServerStandIn();
    AppServerStandIn(const AppServerStandIn&) = delete;
    AppServerStandIn& operator=(const AppServerStandIn&) = delete;

    quint16 port() const;
    // "https://127.0.0.1:<port>/"
    QString endPoint() const;
    // The answer to every later request of that operation (accept when none is scripted).
    void script(const QString& operation, const ScriptedReply& reply);
    // The answers to the next requests of that operation, one each in turn; then `script`'s.
    void scriptNext(const QString& operation, std::vector<ScriptedReply> replies);
    std::vector<ReceivedRequest> requests() const;
    // The answers held back so far and not yet released. A request whose answer is held counts
    // here as soon as `requests` holds it.
    int heldAnswers() const;
    // Sends the answers held back so far, in the order their requests came; answers held after
    // this call wait for the next.
    void release();
    // Appends one line to the file for each later request: its operation, a space and its body
    // on one line, the value of every "Password" replaced by "***". Raises std::runtime_error
    // when the file cannot be opened.
    void logTo(const QString& path);
    // The body bytes written for the huge replies so far.
    qint64 hugeBytesSent() const;
    // What the accepted initialize-session requests of that session brought, each list
    // ("Sections", "Players", "Movement", "HandRecords", "BoardAnalysis") merged in the order
    // received; an empty object for a session it never heard of.
    QJsonObject session(const QString& guid) const;

private:
    void stop();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tally::sim
