#pragma once

#include "platform/FileGate.h"

#include <QString>

namespace tally {

// A mark that a process of this user holds a lock, which no cleaner of files can take away: a
// local socket bound in the system's abstract namespace under a name made of the user and the
// lock file's path. The system frees the name when the process ends, however it ends; no file
// stands for it, so an emptied folder leaves it in place, and a copy that makes the folder again
// meets it at once. The abstract namespace is the network namespace's: copies in containers of
// their own do not meet there (they still meet at the lock file).
class RunningMark {
public:
    // What one try at the mark of the lock `lockPath` found.
    enum class State {
        Taken,        // this process holds it now
        HeldByUser,   // another process of this user holds it
        NotTellable,  // another user holds the name, or the system gives no answer: the lock file
                      // alone tells then
    };
    explicit RunningMark(const QString& lockPath);
    RunningMark(RunningMark&&) noexcept = default;
    RunningMark& operator=(RunningMark&&) noexcept = default;

    State state() const { return m_state; }
    // Takes the connections checkers left waiting (a process that asked whether the mark is
    // held), so that they never fill its queue.
    void dropCheckers() const;

    // Whether a process of this user holds the mark of `lockPath`; false when that cannot be told.
    static bool heldByUser(const QString& lockPath);

private:
    FileHandle m_socket; // bound and listening while taken
    State m_state = State::NotTellable;
};

} // namespace tally
