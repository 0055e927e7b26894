#pragma once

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
    // The process is ending: its static objects are being destroyed. Owner: ProgramExit.
    bool ending = false;
};

extern PlatformState Platform;

} // namespace tally
