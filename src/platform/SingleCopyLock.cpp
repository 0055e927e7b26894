#include "platform/SingleCopyLock.h"

#include "platform/FileLock.h"

#include <cerrno>

namespace tally {

SingleCopyLock::SingleCopyLock(const QString& path) : m_path(path) {
    // A copy that gives the lock up removes its file while it still holds it: a lock taken
    // meanwhile on that file, no longer at its name, keeps no one out, and the file made anew
    // at the name is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        FileHandle file;
        m_failure = OpenLockFile(path, true, file);
        if (m_failure) {
            // Another lock of this process's own has the file open.
            m_heldElsewhere = m_failure->held;
            return;
        }
        if (const int error = TryLockFile(file.get())) {
            m_heldElsewhere = error == EWOULDBLOCK;
            if (!m_heldElsewhere)
                m_failure = GateFailure{error, false};
            return;
        }
        if (NamesOpenFile(path, file)) {
            m_file = std::move(file);
            return;
        }
    }
}

SingleCopyLock::~SingleCopyLock() {
    release();
}

bool SingleCopyLock::isTaken() const {
    return m_file.valid();
}

bool SingleCopyLock::heldByAnotherCopy() const {
    return m_heldElsewhere;
}

QString SingleCopyLock::problem() const {
    if (isTaken() || m_heldElsewhere)
        return {};
    if (!m_failure)
        return QStringLiteral("the file keeps being removed while it is taken");
    if (m_failure->systemError == EISDIR)
        return QStringLiteral("a folder stands at its path");
    return m_failure->reason();
}

void SingleCopyLock::release() {
    if (!isTaken())
        return;
    // Removed while the lock is still held, so that no copy starting now takes a lock on a file
    // that is gone.
    RemoveLockFileName(m_path, m_file);
    m_file = FileHandle();
}

} // namespace tally
