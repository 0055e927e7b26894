#pragma once

#include "platform/ProcessState.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace tally {

// The process-wide values of the platform layer. Each is written only by the owner named
// beside it; reset() gives them the values of a fresh process.
struct PlatformState : ResettableState<PlatformState> {
    // The program's open windows. Owner: FormRegistry.
    std::vector<QPointer<QWidget>> openForms;
};

extern PlatformState Platform;

} // namespace tally
