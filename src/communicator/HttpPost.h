#pragma once

#include <QByteArray>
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

// What a POST may take: `timeOut` is the whole call's deadline (0: none of its own);
// `maxBody` the longest body accepted.
struct PostLimits {
    std::chrono::seconds timeOut{0};
    qint64 maxBody = 0;
};

// One POST through libcurl on a connection of its own, sent exactly once: the connection is
// never reused and closed after the answer, redirects are not followed, and nothing is sent
// again on a failure, so a request the server may have acted on is never repeated behind the
// caller's back. https needs TLS 1.2 or later and verifies the server and its name against the
// system's authorities and those in the PEM file `extraAuthorities` (empty: none); http is
// plain TCP. An answer other than 200 ends the call on its head. A body longer than
// `limits.maxBody` is refused as soon as its length is announced or reached, and a head longer
// than 64 KiB likewise.
HttpOutcome PostOnce(const QUrl& url, const QByteArray& body, const QString& extraAuthorities,
                     PostLimits limits);

} // namespace tally
