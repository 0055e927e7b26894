#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>

namespace tally {

// What one POST gave: the status and body of a whole HTTP answer, or why there is none (an
// AppCallError number and a text).
struct HttpOutcome {
    bool answered = false;
    int status = 0;
    QByteArray body;
    long errorNumber = 0;
    QString errorText;
};

// One POST on a connection of its own, sent exactly once: the connection is closed after the
// answer and nothing is ever sent again on a failure, so a request the server may have acted on
// is never repeated behind the caller's back. https verifies the server against
// `tls`; http is plain TCP. A body longer than `maxBody` is refused as soon as its length is
// announced or reached, and a head longer than 64 KiB likewise. `timeOut` 0 waits for ever.
HttpOutcome PostOnce(const QUrl& url, const QByteArray& body, const QSslConfiguration& tls,
                     std::chrono::seconds timeOut, qint64 maxBody);

} // namespace tally
