#include "common/WindowTitles.h"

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
    if (VisibleWindowTitles.size() <= 1) {
        VisibleWindowTitles.assign(kMaxWindowTitles + 1, QString());
        VisibleWindowTitleCount = 0;
    }
    const DesktopWindows& windows = DesktopWindows::current();
    if (!windows.isVisible(window) || VisibleWindowTitleCount >= kMaxWindowTitles)
        return true;
    const QString title = windows.title(window);
    if (!title.isEmpty())
        VisibleWindowTitles[static_cast<size_t>(++VisibleWindowTitleCount)] = title;
    return true;
}

} // namespace tally
