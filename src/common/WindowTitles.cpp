/*
 * Gathers the titles of visible desktop windows into the program state. The X11 source takes a
 * snapshot of the display when an enumeration starts, and the callback's questions about
 * visibility and title are answered from that snapshot, so handles are looked up in the list they
 * came from.
 */
#include "common/WindowTitles.h"
#include "common/ProgramState.h"
#include "platform/X11Windows.h"

#include <algorithm>

namespace tally {

namespace {

// The windows of the X11 display, read once at the start of each enumeration. Under Wayland
// other programs' windows cannot be seen: the list stays empty there.
class X11DesktopWindows final : public DesktopWindows {
public:
    void enumerate(const std::function<bool(WindowHandle, intptr_t)>& visit,
                   intptr_t callerValue) const override {
        m_windows.clear();
        m_listed = !WaylandSession();
        if (m_listed) {
            const std::optional<std::vector<X11Window>> listed = ListX11TopLevelWindows();
            m_listed = listed.has_value();
            if (listed)
                m_windows = *listed;
        }
        // The visitor asks this object about a handle while the loop runs, so the snapshot is
        // complete before the first visit. A visitor that enumerated again would clear the vector
        // under this loop.
        for (const X11Window& window : m_windows)
            if (!visit(window.id, callerValue))
                return;
    }
    bool isVisible(WindowHandle window) const override {
        const X11Window* found = find(window);
        return found && found->visible;
    }
    QString title(WindowHandle window) const override {
        const X11Window* found = find(window);
        return found ? found->title : QString();
    }
    bool listsWindows() const override { return m_listed; }

private:
    const X11Window* find(WindowHandle window) const {
        const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                        [window](const X11Window& w) { return w.id == window; });
        return found == m_windows.end() ? nullptr : &*found;
    }

    mutable std::vector<X11Window> m_windows;
    // False until an enumeration has run, so listsWindows() tells something only after one.
    mutable bool m_listed = false;
};

} // namespace

DesktopWindows& DesktopWindows::fallback() {
    static X11DesktopWindows desktop;
    return desktop;
}

bool EnumVisibleWindowsProc(WindowHandle window, intptr_t /*callerValue*/) {
    // A list already sized is kept, and new titles go behind the old ones; a fresh collection
    // needs it cut to one entry or none first.
    if (ProgramStatus.VisibleWindowTitles.size() <= 1) {
        ProgramStatus.VisibleWindowTitles.assign(kMaxWindowTitles + 1, QString());
        ProgramStatus.VisibleWindowTitleCount = 0;
    }
    const DesktopWindows& windows = DesktopWindows::current();
    if (!windows.isVisible(window) || ProgramStatus.VisibleWindowTitleCount >= kMaxWindowTitles)
        return true;
    const QString title = windows.title(window);
    // The count rises before it is used: the first title goes to index 1, the 255th to index 255,
    // and entry 0 stays empty.
    if (!title.isEmpty())
        ProgramStatus
            .VisibleWindowTitles[static_cast<size_t>(++ProgramStatus.VisibleWindowTitleCount)] =
            title;
    return true;
}

} // namespace tally
