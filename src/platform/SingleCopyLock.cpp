#include "platform/SingleCopyLock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tally {

SingleCopyLock::SingleCopyLock(const QString& path)
    : m_path(path), m_lock(std::make_unique<QLockFile>(path)) {
    // Only a running copy keeps the lock.
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

SingleCopyLock::~SingleCopyLock() = default;

bool SingleCopyLock::isTaken() const {
    return m_lock->isLocked();
}

bool SingleCopyLock::heldByAnotherCopy() const {
    return !isTaken() && m_lock->error() == QLockFile::LockFailedError &&
           !QFileInfo(m_path).isDir();
}

QString SingleCopyLock::problem() const {
    if (QFileInfo(m_path).isDir())
        return QStringLiteral("a folder stands at its path");
    const QString folder = QFileInfo(m_path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("the file cannot be made");
}

void SingleCopyLock::release() {
    m_lock->unlock();
}

} // namespace tally
