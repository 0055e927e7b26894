#include "platform/RunningHold.h"

#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/FileLock.h"

#include <cerrno>
#include <cstring>

namespace tally {

namespace {

// The open lock file, locked; none, with errno EWOULDBLOCK, when another hold has it (a hold of
// this process's own has the file open already, and the gate does not open it again).
FileHandle lockFile(const QString& path, bool make) {
    FileHandle file;
    if (const auto failure = OpenLockFile(path, make, file)) {
        errno = failure->held ? EWOULDBLOCK : failure->systemError;
        return file;
    }
    if (const int error = TryLockFile(file.get())) {
        file = FileHandle();
        errno = error;
    }
    return file;
}

} // namespace

RunningHold::~RunningHold() = default;

std::unique_ptr<RunningHold> RunningHold::take(const QString& path) {
    FileHandle file = lockFile(path, true);
    if (file.valid())
        return std::unique_ptr<RunningHold>(new RunningHold(std::move(file)));
    if (errno == EWOULDBLOCK)
        return nullptr;
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot lock \"%1\": %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                  QStringLiteral("RunningHold"));
}

bool RunningHold::held(const QString& path) {
    return !lockFile(path, false).valid() && errno == EWOULDBLOCK;
}

} // namespace tally
