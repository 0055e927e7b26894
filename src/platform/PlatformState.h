#pragma once

#include "platform/FileGate.h"
#include "platform/ProcessState.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tally {

class ScratchFolder;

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
    // The waits under way on the window's thread, outermost first: whether each holds back the
    // timers and the program's calls for later until no wait holds them. Owner: WindowWait.
    std::vector<bool> waitsHolding;
    // What the waits held back, in the order it came: a timer's firing (its receiver and id) or
    // a call for later (its context and the call). Delivered again, in that order, once no wait
    // holds it. Owner: WindowWait.
    struct HeldBack {
        QPointer<QObject> receiver;
        int timerId = 0;            // a timer's firing; 0: a call for later
        std::function<void()> call; // a call for later
    };
    std::vector<HeldBack> heldBack;
    // The objects whose timers fire inside the waits: each ends one (a wait's own bound, its look
    // at the clock). Owner: WindowWait::EndsWaits.
    std::vector<const QObject*> endingWaits;
    // The lock waits on the window's thread that last their connection's whole limit, not only
    // a second: the Uncapped scopes living. Owner: db::LockWait::Uncapped.
    int uncappedLockWaits = 0;
    // Descriptors opened on a file that another descriptor of the process has open, kept open
    // until none has it open any more: closing one earlier would drop every lock the process
    // holds on the file (the session's, the engine's). Owner: HeldFiles (KeepOpenWhileHeld).
    std::vector<FileHandle> keptDescriptors;
    // The folder of this run's own that keeps, without a data folder, what the program keeps in
    // the data folder by default; removed with what it holds as it goes. Owner: KeptPlace.
    std::shared_ptr<const ScratchFolder> runsOwnFolder;
    // The process is ending: its static objects are being destroyed. Owner: ProgramExit.
    bool ending = false;
};

extern PlatformState Platform;

} // namespace tally
