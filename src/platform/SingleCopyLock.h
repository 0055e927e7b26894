#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace tally {

// The lock that keeps a second copy of the program out: a file that the running copy holds until
// it ends. A lock left by a copy that died is taken over, however young it is.
class SingleCopyLock {
public:
    // Tries once to take the lock of `path`.
    explicit SingleCopyLock(const QString& path);
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    bool isTaken() const;
    // Whether a running copy holds it. A folder at the lock's path looks like a held lock to
    // the file's own check, but no copy holds it.
    bool heldByAnotherCopy() const;
    // Why the lock file could not be made, when it was neither taken nor held by another copy.
    QString problem() const;
    // Gives the lock up, removing its file; nothing when it was not taken.
    void release();

private:
    const QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tally
