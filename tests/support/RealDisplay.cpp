/*
 * Runs a test again in a child process whose windows go to an Xvfb server started for it, and
 * plays the window manager and the keyboard for those windows. The parent points the child's
 * DISPLAY at the server and judges it by its exit and its printed result. A marker in the child's
 * environment stops the recursion: a rerun that is still not on xcb fails instead of starting
 * another server. Close requests travel through the X server and come back by Qt's event loop,
 * while Escape is handed to Qt directly.
 */
#include "RealDisplay.h"

#include "support/ChildTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

namespace tmtest {

namespace {

// Set for the process that reruns a test, so that it never starts one in its turn.
constexpr char kRerunMarker[] = "TM_REAL_DISPLAY_RERUN";

// Notes whether a close event reached the window, before the window's own filters see it.
class CloseSeen final : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            seen = true;
        // Passes the event on, so the window still decides for itself whether it closes.
        return false;
    }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create a name it does not know yet. The reply is the caller's to free,
    // and is null when the request failed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

} // namespace

Xvfb::Xvfb() {
    m_server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    if (!m_server.waitForStarted(60000))
        return;
    QByteArray number;
    // The number may arrive in pieces: "9" and then "9\n" must give ":99", so only the newline
    // ends the reading. A timeout or an early exit leaves the display empty.
    while (!number.contains('\n') && m_server.waitForReadyRead(60000))
        number += m_server.readAllStandardOutput();
    if (number.contains('\n'))
        m_display = ":" + number.trimmed();
}

Xvfb::~Xvfb() {
    m_server.terminate();
    m_server.waitForFinished(10000);
}

bool onRealDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void rerunOnRealDisplay() {
    if (qEnvironmentVariableIsSet(kRerunMarker))
        FAIL() << "the rerun's platform is " << QGuiApplication::platformName().toStdString()
               << ", not the X server it was started with";
    // Declared before the child process, so it is destroyed after it and the child never outlives
    // its display.
    const Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start (scripts/setup installs it)";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    StartThisTestInAChild(child, kRerunMarker, QStringLiteral("1"), environment,
                          {QStringLiteral("-platform"), QStringLiteral("xcb")});
    if (!child.waitForFinished(300000)) {
        child.kill();
        // Once the child is reaped its exit status is final, and the checks below still print what
        // it wrote.
        child.waitForFinished(-1);
        ADD_FAILURE() << "the rerun on the X server did not end: a box waits for good?";
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a skipped test gives that too, without counting as passed.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

bool sendWindowManagerClose(QWidget& window) {
    const QByteArray display = qgetenv("DISPLAY");
    xcb_connection_t* const manager = xcb_connect(display.constData(), nullptr);
    // Set up before the error check because xcb_connect returns an object to be released even when
    // connecting failed.
    const auto disconnect = qScopeGuard([manager] { xcb_disconnect(manager); });
    if (xcb_connection_has_error(manager))
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = atom(manager, "WM_PROTOCOLS");
    message.data.data32[0] = atom(manager, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected.
    xcb_send_event(manager, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // A round trip: the server has the request before the connection goes.
    free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
    return true;
}

bool closeByWindowManager(QWidget& window) {
    CloseSeen watcher;
    // Qt calls the filter installed last first, so another filter that swallows the close cannot
    // hide it.
    window.installEventFilter(&watcher);
    // A window that closes may be gone by the time the close was seen.
    const auto removed = qScopeGuard([shown = QPointer<QWidget>(&window), &watcher] {
        if (shown)
            shown->removeEventFilter(&watcher);
    });
    if (!sendWindowManagerClose(window))
        return false;

    // The window's events are taken as they come, never slept for.
    const QDeadlineTimer bound(30000);
    while (!watcher.seen && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // True even when the window refused to close.
    return watcher.seen;
}

void pressEscape(QWidget& window) {
    QWindow* const shown = window.windowHandle();
    // A widget has no window handle before its native window is made, so it must have been shown
    // first.
    ASSERT_NE(shown, nullptr);
    using Queue = QWindowSystemInterface;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        Queue::handleKeyEvent<Queue::SynchronousDelivery>(shown, type, Qt::Key_Escape,
                                                          Qt::NoModifier, "\x1b");
}

} // namespace tmtest
