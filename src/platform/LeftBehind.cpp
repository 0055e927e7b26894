/*
 * Builds and takes apart names that carry a process number, so that a leftover can be traced to
 * its maker. MakerOfName undoes NameOfThisProcess, and a result other than 0 can go to
 * HasProcessEnded.
 */
#include "platform/LeftBehind.h"

#include <QRandomGenerator>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace tally {

namespace {

constexpr qsizetype kRandomLength = 6;

bool isLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString NameOfThisProcess(const QString& prefix, const QString& random) {
    return prefix + QString::number(::getpid()) + QLatin1Char('-') + random;
}

QString RandomCharacters() {
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (qsizetype i = 0; i < kRandomLength; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return text;
}

pid_t MakerOfName(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix))
        return 0;
    const QString rest = name.mid(prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    // With the prefix "a-", "a-12-Ab3xYz" leaves "12-Ab3xYz": the dash is at 2, and 9 - 2 - 1
    // gives the six characters required.
    if (dash <= 0 || rest.size() - dash - 1 != kRandomLength)
        return 0;
    for (qsizetype i = dash + 1; i < rest.size(); ++i)
        if (!isLetterOrDigit(rest[i]))
            return 0;
    for (qsizetype i = 0; i < dash; ++i)
        if (rest[i] < u'0' || rest[i] > u'9')
            return 0;
    bool isNumber = false;
    const qint64 pid = rest.left(dash).toLongLong(&isNumber);
    // A number too large for pid_t changes in the cast and is refused.
    if (!isNumber || pid <= 0 || pid != qint64(pid_t(pid)))
        return 0;
    return pid_t(pid);
}

bool HasProcessEnded(pid_t pid) {
    // Signal 0 only tests for existence. A process that may not be signalled gives EPERM and so
    // counts as running.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace tally
