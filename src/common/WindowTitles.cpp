#include "common/WindowTitles.h"
#include "common/ProgramState.h"

namespace tally {

namespace {

class NoWindows final : public DesktopWindows {
public:
    void enumerate(const std::function<bool(WindowHandle, intptr_t)>&, intptr_t) const override {}
    bool isVisible(WindowHandle) const override { return false; }
    QString title(WindowHandle) const override { return {}; }
};

} // namespace

DesktopWindows& DesktopWindows::fallback() {
    static NoWindows none;
    return none;
}

bool EnumVisibleWindowsProc(WindowHandle window, intptr_t /*callerValue*/) {
    if (Program.VisibleWindowTitles.size() <= 1) {
        Program.VisibleWindowTitles.assign(kMaxWindowTitles + 1, QString());
        Program.VisibleWindowTitleCount = 0;
    }
    const DesktopWindows& windows = DesktopWindows::current();
    if (!windows.isVisible(window) || Program.VisibleWindowTitleCount >= kMaxWindowTitles)
        return true;
    const QString title = windows.title(window);
    if (!title.isEmpty())
        Program.VisibleWindowTitles[static_cast<size_t>(++Program.VisibleWindowTitleCount)] = title;
    return true;
}

} // namespace tally
