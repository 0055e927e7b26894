// Suspend and resume: the base station's port closed before the computer sleeps, and searched
// for again after it resumes when it was connected.

#include "ProgramProcess.h"
#include "ShellFixture.h"

#include "LogLines.h"
#include "ShellFakes.h"

#include "common/ProgramState.h"
#include "fixtures/SessionBuilder.h"
#include "link/LinkState.h"
#include "platform/ProcessState.h"
#include "platform/SettingsStore.h"
#include "shell/PowerEvents.h"
#include "shell/ServerDetection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QStandardPaths>
#include <QTreeWidget>
#include <atomic>
#include <csignal>
#include <functional>
#include <unistd.h>

using namespace tally;
using namespace tmtest;

namespace {

class FakePowerSource final : public PowerEventSource {
public:
    void watch(Handler handler) override {
        ++watches;
        m_handler = std::move(handler);
    }
    void unwatch() override { m_handler = nullptr; }
    void send(bool suspending) { m_handler(suspending); }
    bool watching() const { return bool(m_handler); }
    int watches = 0;

private:
    Handler m_handler;
};

class PowerEventsTest : public ShellTest {
protected:
    PowerEventsTest() {
        AddServerInformationRows(window);
        window.detection().timing = {0, 0, 10};
    }
    QString connectionRow() const { return c.lvwWTCPInfo->topLevelItem(0)->text(1); }

    ShellFakes fakes{window.services()};
    FakePowerSource source;
    PowerHook hook{source};
};

TEST_F(PowerEventsTest, InstallingTwiceWatchesOnceAndRemovingStopsWatching) {
    hook.setPowerHook(&window, false);
    EXPECT_FALSE(hook.installed());
    hook.setPowerHook(&window, true);
    hook.setPowerHook(&window, true);
    EXPECT_EQ(source.watches, 1);
    hook.setPowerHook(&window, false);
    EXPECT_FALSE(source.watching());
}

TEST_F(PowerEventsTest, TheProgramsHookIsGoneAfterTheResetBetweenTests) {
    auto& programHook = dynamic_cast<PowerHook&>(PowerEvents::fallback());
    programHook.setPowerHook(&window, true);
    ASSERT_TRUE(programHook.installed());
    ProcessState::resetAll();
    EXPECT_FALSE(dynamic_cast<PowerHook&>(PowerEvents::fallback()).installed());
}

TEST_F(PowerEventsTest, AConnectedBaseStationIsClosedAtSuspendAndFoundAgainAtResume) {
    sim::StationOptions options;
    options.firmware = "1.2.7";
    options.protocolLevel = 5;
    StationOnPort station(options);
    window.detection().DetectServer(false);
    ASSERT_TRUE(ProgramStatus.ServerConnected);
    hook.setPowerHook(&window, true);

    source.send(true);
    EXPECT_FALSE(station.port().isOpen());
    EXPECT_EQ(connectionRow(), "Not connected");
    EXPECT_TRUE(window.loop().detectionTimer().isActive());

    source.send(false);
    EXPECT_TRUE(ProgramStatus.ServerConnected);
    EXPECT_EQ(connectionRow(), "Connected");
    const QStringList log = logLines("/TMProLog.log");
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[1], "Computer suspended (standby)- Connection with server disabled");
    EXPECT_EQ(log[3], "Computer resumed from standby");
}

TEST_F(PowerEventsTest, WithoutABaseStationNothingIsSearchedAtResume) {
    hook.setPowerHook(&window, true);
    source.send(true);
    source.send(false);
    EXPECT_FALSE(ProgramStatus.ServerConnected);
    EXPECT_EQ(logLines("/TMProLog.log"),
              QStringList({"Computer suspended (standby)- No server connected",
                           "Computer resumed from standby"}));
}

// The login manager on a private bus: answers Inhibit with a descriptor.
class Login1StandIn final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Inhibit")
            return false;
        ++inhibits;
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return false;
        const QDBusUnixFileDescriptor held(pipeEnds[0]); // keeps a duplicate
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        connection.send(message.createReply(QVariant::fromValue(held)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::atomic<int> inhibits{0};
};

// A bus daemon of the test's own, ended when the test ends.
class PrivateBus {
public:
    PrivateBus() : daemon(QStandardPaths::findExecutable("dbus-daemon")) {
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
        // The daemon's first line is its address; on a loaded machine it may take long.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(60000)) {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus("login1");
        QDBusConnection::disconnectFromBus("watcher");
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    const QString daemon; // empty when there is none to start
    QString address;      // empty when it did not start

private:
    QProcess m_daemon;
};

TEST(LogindPowerEvents, TheSleepSignalIsHandledWhileTheInhibitorHoldsTheSuspend) {
    PrivateBus bus;
    if (bus.daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon named no address";
    // The stand-in answers on a thread of its own, as the login manager is a program of its own.
    QThread server;
    server.start();
    Login1StandIn login1;
    login1.moveToThread(&server);
    const auto stopServer = qScopeGuard([&server] {
        server.quit();
        server.wait();
    });
    QDBusConnection manager = QDBusConnection::connectToBus(bus.address, "login1");
    ASSERT_TRUE(manager.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(manager.registerVirtualObject("/org/freedesktop/login1", &login1));

    LogindPowerEvents events(QDBusConnection::connectToBus(bus.address, "watcher"));
    // What comes over the bus arrives through the event loop: it is run until then, within a
    // bound.
    const auto runUntil = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return done();
    };
    QList<bool> handled;
    events.watch([&handled](bool suspending) { handled << suspending; });
    // The window's thread does not wait for the login manager's answer: it comes later.
    EXPECT_FALSE(events.holdsInhibitor());
    EXPECT_TRUE(runUntil([&events] { return events.holdsInhibitor(); }));
    EXPECT_EQ(login1.inhibits, 1);

    for (const bool suspending : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << suspending;
        manager.send(signal);
        const qsizetype before = handled.size();
        runUntil([&handled, before] { return handled.size() > before; });
        ASSERT_EQ(handled.size(), before + 1);
        // At a suspend the inhibitor goes at once; at the resume it is asked for again.
        if (suspending)
            EXPECT_FALSE(events.holdsInhibitor());
        else
            EXPECT_TRUE(runUntil([&events] { return events.holdsInhibitor(); }));
    }
    EXPECT_EQ(handled, QList<bool>({true, false}));
    EXPECT_EQ(login1.inhibits, 2);
    events.unwatch();
}

// Where the machine runs no system bus, the program starts nothing of D-Bus: no thread of Qt's
// is left to end while the process exits. The program is looked at while it runs, with its
// power hook installed, and closed as SIGTERM closes it.
TEST(LogindPowerEvents, WithoutASystemBusTheProgramRunsNoBusThread) {
    if (QFileInfo::exists("/run/dbus/system_bus_socket") ||
        QFileInfo::exists("/var/run/dbus/system_bus_socket"))
        GTEST_SKIP() << "this machine runs a system bus";
    SettingsStore::save(kSettingsApp, "Settings", "Language", "0");
    const QString session = SessionBuilder().mitchell(2).build(tempRoot() + "/Club.tsd");
    QProcessEnvironment environment = programEnvironment();
    environment.remove("DBUS_SYSTEM_BUS_ADDRESS");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary("tmpro"), {"/f:[" + session + "]"});
    const auto end = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    ASSERT_TRUE(waitForProgramLog(program, [](const QStringList& lines) {
        return !lines.filter("Opening database").isEmpty();
    }));
    ASSERT_EQ(program.state(), QProcess::Running);

    const QString tasks = QStringLiteral("/proc/%1/task").arg(program.processId());
    QStringList threads;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << readTextFile(tasks + '/' + task + "/comm").trimmed();
    ASSERT_FALSE(threads.isEmpty());
    EXPECT_TRUE(threads.filter("DBus", Qt::CaseInsensitive).isEmpty()) << threads.join(", ").toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(waitForEnd(program));
    EXPECT_EQ(program.exitCode(), 143);
}

} // namespace
