#include "shell/PowerEvents.h"

#include "common/Log.h"
#include "common/Texts.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/ProcessState.h"
#include "platform/serial/SerialPort.h"
#include "shell/MainWindow.h"
#include "shell/ServerDetection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <memory>

namespace tally {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// The program's hook on the login manager, made at its first use.
struct LoginManagerHook {
    LogindPowerEvents source;
    PowerHook hook{source};
};

std::unique_ptr<LoginManagerHook>& loginManagerHook() {
    static std::unique_ptr<LoginManagerHook> made;
    return made;
}

// A fresh process watches nothing: the hook goes, with the window it watched for and what it
// noted at a suspend.
const ProcessState::Registration registration([] { loginManagerHook().reset(); });

} // namespace

QDBusConnection LogindPowerEvents::systemBus() {
    // Where the D-Bus library looks for the system bus: the address in the environment, else
    // its well-known socket.
    const bool running = !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
                         QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
                         QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
    // A connection of no name is never connected, and makes nothing of Qt's D-Bus start.
    return running ? QDBusConnection::systemBus() : QDBusConnection(QString());
}

PowerEvents& PowerEvents::fallback() {
    if (!loginManagerHook())
        loginManagerHook() = std::make_unique<LoginManagerHook>();
    return loginManagerHook()->hook;
}

void LogindPowerEvents::watch(Handler handler) {
    m_handler = std::move(handler);
    if (!m_bus.isConnected())
        return;
    m_connected =
        m_bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                      SLOT(prepareForSleep(bool)));
    if (m_connected)
        takeInhibitor();
}

void LogindPowerEvents::unwatch() {
    if (m_connected)
        m_bus.disconnect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"),
                         this, SLOT(prepareForSleep(bool)));
    m_connected = false;
    ++m_asked; // an answer still on its way is for nobody
    m_inhibitor = QDBusUnixFileDescriptor();
    m_handler = nullptr;
}

void LogindPowerEvents::takeInhibitor() {
    QDBusMessage inhibit = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager,
                                                          QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Tallymaker Control")
            << QStringLiteral("Closing the base station's port") << QStringLiteral("delay");
    // Asked without waiting: the window's thread never waits for the login manager, whose answer
    // comes through the event loop. An answer overtaken by a suspend or an unwatch is dropped (its
    // descriptor closed), so that no inhibitor delays a suspend already under way.
    const quint64 asked = ++m_asked;
    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, this,
                     [this, asked](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                         // Without the inhibitor the notice may come too late to close the
                         // port; it is still handled.
                         if (asked == m_asked && reply.isValid())
                             m_inhibitor = reply.value();
                     });
}

void LogindPowerEvents::prepareForSleep(bool suspending) {
    if (m_handler)
        m_handler(suspending);
    if (suspending) {
        ++m_asked;
        m_inhibitor = QDBusUnixFileDescriptor(); // the computer may sleep now
    } else {
        takeInhibitor();
    }
}

PowerHook::~PowerHook() {
    if (installed())
        m_source.unwatch();
}

void PowerHook::setPowerHook(QWidget* window, bool install) {
    if (install == installed())
        return;
    if (install) {
        m_window = qobject_cast<frmMain*>(window);
        if (m_window)
            m_source.watch(
                [this](bool suspending) { suspending ? this->suspending() : resumed(); });
    } else {
        m_source.unwatch();
        m_window = nullptr;
    }
}

void PowerHook::suspending() {
    const QString suspended = GetText(753) + QStringLiteral("- ");
    if (StationLink.ServerFound) {
        LinkPorts::server().close();
        if (m_window)
            m_window->detection().SetServerDisconnected();
        m_detectOnResume = true;
        WriteProgramLog(suspended + GetText(754));
    } else {
        m_detectOnResume = false;
        WriteProgramLog(suspended + GetText(755));
    }
}

void PowerHook::resumed() {
    if (m_detectOnResume && m_window)
        m_window->detection().DetectServer(false);
    WriteProgramLog(GetText(752));
}

} // namespace tally
