#pragma once

#include "platform/FileGate.h"
#include "platform/ProcessState.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace tally {

// The process-wide values of the platform layer. Each is written only by the owner named
// beside it; reset() gives them the values of a fresh process.
struct PlatformState : ResettableState<PlatformState> {
    // The program's open windows. Owner: FormRegistry.
    std::vector<QPointer<QWidget>> openForms;
    // The long steps under way, outermost first, and what waits for the outermost one's end,
    // each under its key. Owner: LongStep.
    struct RunningStep {
        QString what;            // empty: not named
        bool holdsTicks = true;  // the main loop's ticks wait for its end
        bool handedOver = false; // a window that waits for the director may open inside it
    };
    std::vector<RunningStep> longSteps;
    std::vector<std::pair<QString, std::function<void()>>> afterLongSteps;
    // One of them closes the program. Owner: LongStep.
    bool closeAfterLongSteps = false;
    // The lock waits on the window's thread that last their connection's whole limit, not only
    // a second: the Uncapped scopes living. Owner: db::LockWait::Uncapped.
    int uncappedLockWaits = 0;
    // Descriptors opened on a file that another descriptor of the process has open, kept open
    // until none has it open any more: closing one earlier would drop every lock the process
    // holds on the file (the session's, the engine's). Owner: HeldFiles (KeepOpenWhileHeld).
    std::vector<FileHandle> keptDescriptors;
    // The process is ending: its static objects are being destroyed. Owner: ProgramExit.
    bool ending = false;
};

extern PlatformState Platform;

} // namespace tally
