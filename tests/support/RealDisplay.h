#pragma once

// Tests of the windows as a director's display shows them run on a real X server: the program's
// boxes stand open there and wait, where on the offscreen platform they answer at once.

#include <QByteArray>
#include <QProcess>

class QWidget;

namespace tmtest {

// A real X server for one test: Xvfb on a free display, which it names on its standard output.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Empty when the server did not start.
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

// Whether this process's windows reach an X server.
bool onRealDisplay();

// Runs the current test again in a process of its own whose windows go to an X server of its
// own, and fails when the rerun does. A test starts with
//     if (!onRealDisplay()) return rerunOnRealDisplay();
void rerunOnRealDisplay();

// What the window manager does when the director clicks the title bar's close button: the
// window is asked to close (WM_DELETE_WINDOW). Returns once the window has been asked; false
// when the request never reached it. A window deleted on its close may be gone by then.
bool closeByWindowManager(QWidget& window);
// The same request sent to the X server, returning at once: the window meets it at its next
// events. False when it could not be sent.
bool sendWindowManagerClose(QWidget& window);

// Escape pressed and released on the window, as the window system delivers the keys.
void pressEscape(QWidget& window);

} // namespace tmtest
