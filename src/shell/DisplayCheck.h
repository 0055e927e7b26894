#pragma once

#include <QtGlobal>

namespace tally {

// Without a display Qt's window platform cannot start and aborts the process with advice about
// reinstalling. The program says instead, in one line of its own, that there is no display and
// how to run without one, and ends with status 1.
class DisplayCheck {
public:
    // The line said on standard error.
    static const char* const kNoDisplayLine;

    // Whether a window platform is named: the platform by QT_QPA_PLATFORM or "-platform", or a
    // display by DISPLAY or WAYLAND_DISPLAY.
    static bool displayNamed(int argc, const char* const* argv);

    // While it lives, a platform that fails to start (a display named but not reachable) ends
    // the process with the line and status 1.
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

private:
    QtMessageHandler m_previous;
};

// While it lives, the notices of Qt's window platforms that say only what a platform cannot do
// ("This plugin does not support propagateSizeHints()", from the offscreen platform at every
// window shown) are kept off standard error, so that the program's own lines stand alone there.
// Every other message passes as it comes.
class PlatformNoticeFilter {
public:
    PlatformNoticeFilter();
    ~PlatformNoticeFilter();
    PlatformNoticeFilter(const PlatformNoticeFilter&) = delete;
    PlatformNoticeFilter& operator=(const PlatformNoticeFilter&) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace tally
