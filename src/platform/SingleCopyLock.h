#pragma once

#include "platform/RunningHold.h"

#include <QString>

namespace tally {

// The lock that keeps a second copy of the program out: a lock (flock) on a file that the
// running copy holds until it ends. The system lets go of it when the copy ends, however it
// ends, so a copy that died never keeps the next one out. While it runs, the lock is kept as
// every RunningHold is: taken again where the next copy looks when its file or folder went.
class SingleCopyLock {
public:
    // Tries once to take the lock of `path`, making its file when it is missing; `folder` is
    // where it is taken again (RunningHold::attempt).
    explicit SingleCopyLock(const QString& path, LockFolder folder = {});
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
    RunningHold::Attempt m_attempt; // its hold while taken
};

} // namespace tally
