#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tally {

// One top-level window of an X11 display.
struct X11Window {
    uint32_t id = 0;
    // Shown, or minimised by the window manager: what a user counts as an open window.
    bool visible = false;
    QString title;
};

// The top-level windows of the X11 display `display` (empty: the one $DISPLAY names), in the
// order the display gives them: the window manager's client list (_NET_CLIENT_LIST), whose
// windows are all shown or minimised, or, where no window manager keeps one, the root window's
// children, visible when mapped. Titles are _NET_WM_NAME, else WM_NAME. Nothing when no X server
// answers.
std::optional<std::vector<X11Window>> ListX11TopLevelWindows(const QByteArray& display = {});

// True when the desktop is a Wayland session: its windows cannot be listed through X11.
bool WaylandSession();

} // namespace tally
