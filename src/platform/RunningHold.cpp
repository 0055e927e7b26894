#include "platform/RunningHold.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/FileLock.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace tally {

namespace {

// The holds of this process, for keepEvery; each is in it for its whole life.
struct Holds {
    std::mutex mutex;
    std::vector<RunningHold*> all;
};

// Never destroyed: a hold kept by a static object (a port's, through the link's state) is let go
// while the process's static objects go, after this one would be.
Holds& holds() {
    static Holds* const instance = new Holds;
    return *instance;
}

// What one try at the lock of `path` came to.
struct Try {
    FileHandle file; // open and locked when taken
    bool heldElsewhere = false;
    std::optional<GateFailure> failure;
};

Try tryLock(const QString& path) {
    Try result;
    // A holder that gives the lock up removes its file while it still holds it: a lock taken
    // meanwhile on that file, no longer at its name, keeps no one out, and the file made anew
    // at the name is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        FileHandle file;
        result.failure = OpenLockFile(path, true, file);
        if (result.failure) {
            // Another hold of this process's own has the file open.
            result.heldElsewhere = result.failure->held;
            if (result.heldElsewhere)
                result.failure.reset();
            return result;
        }
        if (const int error = TryLockFile(file.get())) {
            result.heldElsewhere = error == EWOULDBLOCK;
            if (!result.heldElsewhere)
                result.failure = GateFailure{error, false};
            return result;
        }
        if (NamesOpenFile(path, file)) {
            result.file = std::move(file);
            return result;
        }
    }
    return result;
}

// Why a try that neither took the lock nor found it held failed.
QString problemOf(const std::optional<GateFailure>& failure) {
    if (!failure)
        return QStringLiteral("the file keeps being removed while it is taken");
    if (failure->systemError == EISDIR)
        return QStringLiteral("a folder stands at its path");
    return failure->reason();
}

LockFolder folderOf(const QString& path, LockFolder folder) {
    if (folder)
        return folder;
    return [parent = QFileInfo(path).absolutePath()] { return PrivateFolder(parent); };
}

} // namespace

QString RunningHold::Attempt::problem() const {
    return hold || heldElsewhere ? QString() : problemOf(failure);
}

RunningHold::RunningHold(FileHandle file, QString path, LockFolder folder, RunningMark mark)
    : m_file(std::move(file)), m_mark(std::move(mark)), m_path(std::move(path)),
      m_folder(std::move(folder)) {
    const std::lock_guard lock(holds().mutex);
    holds().all.push_back(this);
}

RunningHold::~RunningHold() {
    const std::lock_guard lock(holds().mutex);
    std::erase(holds().all, this);
}

RunningHold::Attempt RunningHold::attempt(const QString& path, LockFolder folder) {
    Attempt attempt;
    // The mark first: of two processes that ask at once, one alone has it, whatever becomes
    // of the file meanwhile.
    RunningMark mark(path);
    if (mark.state() == RunningMark::State::HeldByUser) {
        attempt.heldElsewhere = true;
        return attempt;
    }
    Try result = tryLock(path);
    attempt.heldElsewhere = result.heldElsewhere;
    attempt.failure = result.failure;
    if (result.file.valid())
        attempt.hold.reset(new RunningHold(std::move(result.file), path,
                                           folderOf(path, std::move(folder)), std::move(mark)));
    return attempt;
}

std::unique_ptr<RunningHold> RunningHold::take(const QString& path, LockFolder folder) {
    Attempt result = attempt(path, std::move(folder));
    if (result.hold || result.heldElsewhere)
        return std::move(result.hold);
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot lock \"%1\": %2").arg(path, result.problem()),
                  QStringLiteral("RunningHold"));
}

bool RunningHold::held(const QString& path) {
    if (RunningMark::heldByUser(path))
        return true;
    FileHandle file;
    if (const auto failure = OpenLockFile(path, false, file))
        return failure->held;
    return TryLockFile(file.get()) == EWOULDBLOCK;
}

RunningHold::Kept RunningHold::keep() {
    const std::lock_guard lock(holds().mutex);
    return keepUnlocked();
}

std::vector<RunningHold::Kept> RunningHold::keepEvery() {
    const std::lock_guard lock(holds().mutex);
    std::vector<Kept> changed;
    for (RunningHold* hold : holds().all) {
        Kept kept = hold->keepUnlocked();
        if (kept.state != Kept::State::Held)
            changed.push_back(std::move(kept));
    }
    return changed;
}

RunningHold::Kept RunningHold::keepUnlocked() {
    if (!m_file.valid())
        return {Kept::State::Held, m_path, {}, false}; // given up: nothing to keep
    if (m_mark)
        m_mark->dropCheckers();
    // The folder as a copy starting now would find it: made again when it went, and judged.
    const RunFolder folder = m_folder();
    if (!folder.usable())
        return {Kept::State::Lost, m_path, folder.problem, true};
    const QString path = JoinPath(folder.path, QFileInfo(m_path).fileName());
    if (path == m_path && NamesOpenFile(m_path, m_file))
        return {Kept::State::Held, m_path, {}, false};
    Try again = tryLock(path);
    if (!again.file.valid())
        return {Kept::State::Lost, path,
                again.heldElsewhere ? QStringLiteral("another process holds it now")
                                    : problemOf(again.failure),
                false};
    m_file = std::move(again.file);
    m_path = path;
    return {Kept::State::TakenAgain, m_path, {}, false};
}

void RunningHold::release() {
    const std::lock_guard lock(holds().mutex);
    if (!m_file.valid())
        return;
    RemoveLockFileName(m_path, m_file);
    m_file = FileHandle();
    m_mark.reset();
}

} // namespace tally
