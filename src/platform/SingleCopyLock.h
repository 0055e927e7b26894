#pragma once

#include "platform/FileGate.h"

#include <QString>

namespace tally {

// The lock that keeps a second copy of the program out: a lock (flock) on a file that the
// running copy holds until it ends. The system lets go of it when the copy ends, however it
// ends, so a copy that died never keeps the next one out.
class SingleCopyLock {
public:
    // Tries once to take the lock of `path`, making its file when it is missing.
    explicit SingleCopyLock(const QString& path);
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    bool isTaken() const;
    // Whether a running copy holds it.
    bool heldByAnotherCopy() const;
    // Why the lock file could not be made, when it was neither taken nor held by another copy.
    QString problem() const;
    // Gives the lock up, removing its file; nothing when it was not taken.
    void release();

private:
    const QString m_path;
    FileHandle m_file; // open and locked while taken
    bool m_heldElsewhere = false;
    std::optional<GateFailure> m_failure; // why the file could not be opened
};

} // namespace tally
