#pragma once

#include "platform/FileGate.h"

#include <QString>
#include <memory>

namespace tally {

// A lock file that a running process holds (flock): the system lets go of it when the process
// ends, however it ends, so a holder that was killed never keeps others out.
class RunningHold {
public:
    ~RunningHold();
    RunningHold(const RunningHold&) = delete;
    RunningHold& operator=(const RunningHold&) = delete;

    // Takes the lock of `path`, making the file when it is missing; nullptr when another
    // process (or another hold in this one) has it. A file that cannot be made takes no lock
    // and raises error 75 with the system's reason.
    static std::unique_ptr<RunningHold> take(const QString& path);
    // Whether some hold has the lock of `path` now.
    static bool held(const QString& path);

private:
    explicit RunningHold(FileHandle file) : m_file(std::move(file)) {}
    const FileHandle m_file;
};

} // namespace tally
