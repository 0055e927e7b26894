#pragma once

#include "shell/ShellServices.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <functional>

namespace tally {

class frmMain;

// Where the computer's suspend and resume notices come from. The source holds the suspend back
// until `handler(true)` has returned, so that the program's work is done before the computer
// sleeps.
class PowerEventSource {
public:
    using Handler = std::function<void(bool suspending)>;
    virtual ~PowerEventSource() = default;
    virtual void watch(Handler handler) = 0;
    virtual void unwatch() = 0;
};

// The login manager's PrepareForSleep signal on the system bus, with a delay inhibitor taken
// while the program watches and released once it has handled a suspend. Without a system bus or
// a login manager nothing is watched, quietly.
class LogindPowerEvents final : public QObject, public PowerEventSource {
    Q_OBJECT
public:
    LogindPowerEvents() : LogindPowerEvents(systemBus()) {}
    explicit LogindPowerEvents(const QDBusConnection& bus) : m_bus(bus) {}
    // The machine's system bus; a connection to nothing where the machine runs none. Qt's D-Bus
    // thread is started only for a bus that is there: asked for a missing one, Qt starts it all
    // the same, and it may still be ending when the process exits.
    static QDBusConnection systemBus();
    void watch(Handler handler) override;
    void unwatch() override;
    // The inhibitor is held: the login manager waits for the program before a suspend.
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private slots:
    void prepareForSleep(bool suspending);

private:
    void takeInhibitor();

    QDBusConnection m_bus;
    Handler m_handler;
    bool m_connected = false;
    QDBusUnixFileDescriptor m_inhibitor; // closed when released
    quint64 m_asked = 0; // the latest ask for the inhibitor: only its answer is taken
};

// Before the computer suspends, the base station's port is closed and the disconnected state
// shown; after it resumes the base station is searched for at once when one was connected.
// Both are noted in the program log.
class PowerHook final : public PowerEvents {
public:
    explicit PowerHook(PowerEventSource& source) : m_source(source) {}
    ~PowerHook() override;
    PowerHook(const PowerHook&) = delete;
    PowerHook& operator=(const PowerHook&) = delete;

    // `window` is the main window. Installing twice installs once; removing what is not
    // installed does nothing.
    void setPowerHook(QWidget* window, bool install) override;
    bool installed() const { return !m_window.isNull(); }

    void suspending();
    void resumed();

private:
    PowerEventSource& m_source;
    QPointer<frmMain> m_window;
    bool m_detectOnResume = false;
};

} // namespace tally
