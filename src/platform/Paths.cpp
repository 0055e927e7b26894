#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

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

QString RuntimeLockFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

} // namespace tally
