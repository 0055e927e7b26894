#pragma once

#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/RunningMark.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

// The folder a lock file is to lie in, judged each time it is asked (made again when it went).
using LockFolder = std::function<RunFolder()>;

// A lock file that a running process holds (flock): the system lets go of it when the process
// ends, however it ends, so a holder that was killed never keeps others out. The file's lock
// keeps others out only while its name names the locked file: a cleaner that removes the file, or
// the whole folder, leaves it on a file nobody finds. keep() then takes it again where the others
// look, in its folder judged as the start-up judges it; every hold of the process is kept alike
// (keepEvery), each by the one that drives the check. Meanwhile, and from the start, the hold's
// mark (RunningMark), which no file stands for, keeps out every other process of the user that
// asks for the same lock.
class RunningHold {
public:
    ~RunningHold();
    RunningHold(const RunningHold&) = delete;
    RunningHold& operator=(const RunningHold&) = delete;

    // One try at the lock of `path`, making the file when it is missing. `folder` gives the
    // folder where keep() takes it again; by default the folder of `path`, made again for this
    // user alone when missing.
    struct Attempt {
        std::unique_ptr<RunningHold> hold;  // taken
        bool heldElsewhere = false;         // another process (or hold here) has it
        std::optional<GateFailure> failure; // else: why the file could not be had
        // Why it was not taken, in words; empty when it was or another has it.
        QString problem() const;
    };
    static Attempt attempt(const QString& path, LockFolder folder = {});
    // Takes the lock of `path`; nullptr when another process (or another hold in this one) has
    // it. A file that cannot be made takes no lock and raises error 75 with the reason.
    static std::unique_ptr<RunningHold> take(const QString& path, LockFolder folder = {});
    // Whether some hold has the lock of `path` now: its mark, or its file's lock.
    static bool held(const QString& path);

    // Where the lock is held.
    const QString& path() const { return m_path; }

    // What keep() found.
    struct Kept {
        enum class State {
            Held,       // its name still names the locked file, in a folder still sound
            TakenAgain, // the name went, and the lock is taken again at `path`
            Lost,       // the name went, or the folder is refused: `why` says why
        };
        State state = State::Held;
        QString path;
        QString why;
        bool folderRefused = false; // Lost for the folder's sake: `why` names it and why
    };
    // Looks whether the lock still keeps others out, and takes it again when its name went.
    Kept keep();
    // keep() for every hold of this process; what was not simply held.
    static std::vector<Kept> keepEvery();

    // Gives the lock up, removing its name while it is still held, so that no one takes a lock
    // meanwhile on a file about to be gone.
    void release();

private:
    RunningHold(FileHandle file, QString path, LockFolder folder, RunningMark mark);
    Kept keepUnlocked();

    FileHandle m_file;
    std::optional<RunningMark> m_mark; // held until the lock is given up
    QString m_path;
    const LockFolder m_folder;
};

} // namespace tally
