#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

QString JoinPath(const QString& folder, const QString& name) {
    QString tail = name;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    QString head = folder;
    head.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (head.size() > 1 && head.endsWith(QLatin1Char('/')))
        head.chop(1);
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    if (head == QLatin1String("/"))
        return head + tail;
    return head + QLatin1Char('/') + tail;
}

QString UserConfigFolder() {
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    QStringLiteral("Tallymaker Control"));
}

QString UserDataRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why `folder` is no private folder of this user (a symbolic link, another user's, or one that
// others may write in); empty when it is one. `makePrivate` takes the others' rights away from
// a folder of this user's own.
QString privacyProblem(const QString& folder, bool makePrivate) {
    struct stat status {};
    if (::lstat(folder.toLocal8Bit().constData(), &status) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(": not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(": the folder belongs to another user (uid ") +
               QString::number(status.st_uid) + QLatin1Char(')');
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return {};
    if (makePrivate && ::chmod(folder.toLocal8Bit().constData(), S_IRWXU) == 0)
        return {};
    return folder + QStringLiteral(": other users may write in the folder");
}

} // namespace

RuntimeFolder RuntimeLockFolder() {
    // Read here, not through QStandardPaths, which warns at every call where it is not set.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString problem;
    if (!runtime.isEmpty()) {
        problem = privacyProblem(runtime, false);
        if (problem.isEmpty())
            return {runtime, {}};
    }
    const QString own =
        JoinPath(QDir::tempPath(), QStringLiteral("tallymaker-") + QString::number(::geteuid()));
    if (::mkdir(own.toLocal8Bit().constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {{}, own + QStringLiteral(": ") + systemReason(errno)};
    const QString ownProblem = privacyProblem(own, true);
    if (ownProblem.isEmpty())
        return {own, {}};
    return {{}, problem.isEmpty() ? ownProblem : problem + QStringLiteral("; ") + ownProblem};
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

} // namespace tally
