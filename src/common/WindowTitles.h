#pragma once

#include "platform/Installable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tally {

using WindowHandle = uintptr_t;

// The top-level windows of the desktop, as the window enumeration sees them: on an X11 desktop
// every program's top-level windows; on a Wayland desktop, or without a display, none.
class DesktopWindows : public Installable<DesktopWindows> {
public:
    virtual ~DesktopWindows() = default;
    // Calls `visit` for each top-level window with the caller value, until it returns false.
    virtual void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                           intptr_t callerValue) const = 0;
    virtual bool isVisible(WindowHandle window) const = 0;
    virtual QString title(WindowHandle window) const = 0;
    // False where the desktop's windows cannot be listed (a Wayland desktop, no display): an
    // empty list then says nothing about what is open.
    virtual bool listsWindows() const { return true; }

    // Used while none is installed: the X11 desktop's windows.
    static DesktopWindows& fallback();
};

constexpr int kMaxWindowTitles = 255;

// The enumeration's callback: on its first call it sizes the list to 255 empty entries; it
// adds the title of each visible window with a title, dropping titles beyond the 255th, and
// always goes on.
bool EnumVisibleWindowsProc(WindowHandle window, intptr_t callerValue);

} // namespace tally
