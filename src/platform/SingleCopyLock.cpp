/*
 * Wraps one RunningHold attempt: the constructor makes it, the queries only read its result, and
 * release(), which the destructor also calls, gives the hold up and clears it, so a second call
 * does nothing.
 */
#include "platform/SingleCopyLock.h"

namespace tally {

SingleCopyLock::SingleCopyLock(const QString& path, LockFolder folder)
    : m_attempt(RunningHold::attempt(path, std::move(folder))) {}

SingleCopyLock::~SingleCopyLock() {
    release();
}

bool SingleCopyLock::isTaken() const {
    return m_attempt.hold != nullptr;
}

bool SingleCopyLock::heldByAnotherCopy() const {
    return m_attempt.heldElsewhere;
}

QString SingleCopyLock::problem() const {
    return m_attempt.problem();
}

void SingleCopyLock::release() {
    if (!m_attempt.hold)
        return;
    m_attempt.hold->release();
    m_attempt.hold.reset();
}

} // namespace tally
