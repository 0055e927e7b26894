#pragma once

#include "platform/Installable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tally {

using WindowHandle = uintptr_t;

// The top-level windows of the desktop, as the window enumeration sees them. This system
// cannot list other programs' windows, so the installed lister lists none; tests install
// their own.
class DesktopWindows : public Installable<DesktopWindows> {
public:
    virtual ~DesktopWindows() = default;
    // Calls `visit` for each top-level window with the caller value, until it returns false.
    virtual void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                           intptr_t callerValue) const = 0;
    virtual bool isVisible(WindowHandle window) const = 0;
    virtual QString title(WindowHandle window) const = 0;

    // Used while none is installed: a lister of no windows.
    static DesktopWindows& fallback();
};

constexpr int kMaxWindowTitles = 255;

// The enumeration's callback: on its first call it sizes the list to 255 empty entries; it
// adds the title of each visible window with a title, dropping titles beyond the 255th, and
// always goes on.
bool EnumVisibleWindowsProc(WindowHandle window, intptr_t callerValue);

} // namespace tally
