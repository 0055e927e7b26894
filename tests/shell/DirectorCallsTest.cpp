// The director-call list, and the pager transmitter looked for again when a device comes or
// goes.

#include "LogLines.h"
#include "ShellFixture.h"

#include "common/DialogHelpers.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "fixtures/FailingSyncs.h"
#include "link/LinkState.h"
#include "pager/DirectorPager.h"
#include "pager/KeptDirectorCalls.h"
#include "session/IntakeViews.h"
#include "session/intake/PendingRecord.h"
#include "session/intake/ReadPass.h"
#include "shell/DirectorCallsPanel.h"
#include "shell/PagerServices.h"
#include "shell/SessionWindowState.h"

#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

using namespace tally;
using namespace tmtest;

namespace {

// A transmitter whose search gives the answers queued, noting each device event.
class ScriptedTransmitter final : public PagerTransmitter {
public:
    bool init() override { return false; }
    void onConnectionChanged(std::function<void(bool)> changed) override {
        listener = std::move(changed);
    }
    bool deviceChanged(bool arrival, const QString& deviceName) override {
        events << (arrival ? "arrival " : "removal ") + deviceName;
        if (failing)
            throw TmError(5, "Invalid procedure call or argument");
        return found;
    }
    QStringList events;
    bool found = false;
    bool failing = false;
    std::function<void(bool)> listener;
};

class RecordedOptions final : public GeneralOptionsWindow {
public:
    void setTransmitterIsConnected(bool connected) override { told.push_back(connected); }
    std::vector<bool> told;
};

// The serial devices listed, as the test changes them.
class ChangingDevices final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override {
        std::vector<SerialDevice> devices;
        for (const QString& path : paths) {
            SerialDevice device;
            device.path = path;
            devices.push_back(device);
        }
        return devices;
    }
    QStringList paths;
};

class DirectorCalls : public ShellTest {
protected:
    QString pagerPanel() const { return c.StatusBar1->panel(6)->text(); }

    ScriptedTransmitter transmitter;
    const ScopedService<PagerTransmitter> transmitterSet{window.services().pagerTransmitter,
                                                         transmitter};
    ChangingDevices devices;
    const SystemSerialDevices::ScopedInstall devicesInstalled{devices};
};

TEST_F(DirectorCalls, DoubleClickMarksTheSelectedCallAsSeen) {
    window.directorCalls().lvwTDcalls_DblClick(); // an empty list: nothing
    auto* call = new QTreeWidgetItem({"A", "3", "2", "20:01"});
    c.lvwTDcalls->addTopLevelItem(call);
    SetListItemStyle(call, Qt::red, true);
    c.lvwTDcalls->setCurrentItem(call);
    window.directorCalls().lvwTDcalls_DblClick();
    for (int column = 0; column < 4; ++column) {
        EXPECT_FALSE(call->font(column).bold());
        EXPECT_EQ(call->foreground(column).color(), QColor(Qt::black));
    }
}

TEST_F(DirectorCalls, EveryPortThatComesOrGoesHasTheTransmitterLookedForAgain) {
    RecordedOptions options;
    const ScopedService optionsSet(window.services().generalOptions, options);
    QWidget optionsWindow;
    optionsWindow.setObjectName("frmOptionsGeneral");
    DeviceWatcher& watcher = window.directorCalls().devices();
    devices.paths = {"/dev/ttyS0"};
    watcher.start();
    watcher.Tick();
    EXPECT_TRUE(transmitter.events.isEmpty());

    transmitter.found = true;
    devices.paths = {"/dev/ttyS0", "/dev/ttyUSB3"};
    watcher.Tick();
    EXPECT_TRUE(window.foundTransmitter);
    EXPECT_EQ(pagerPanel(), GetText(2507) + " " + GetText(2420));

    transmitter.found = false;
    devices.paths = {"/dev/ttyUSB3"};
    watcher.Tick();
    EXPECT_FALSE(window.foundTransmitter);
    EXPECT_EQ(pagerPanel(), GetText(2507) + " " + GetText(2421));
    EXPECT_EQ(transmitter.events, (QStringList{"arrival /dev/ttyUSB3", "removal /dev/ttyS0"}));
    EXPECT_EQ(options.told, (std::vector<bool>{true, false}));

    transmitter.failing = true;
    window.directorCalls().deviceChanged(false, "/dev/ttyUSB3");
    EXPECT_EQ(logLines("/ErrLog.log"), QStringList{"SysInfo_DeviceRemoveComplete error; ErrNr=5; "
                                                   "ErrDesc=Invalid procedure call or argument"});
}

QStringList listedCalls(const QTreeWidget& list) {
    QStringList calls;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        calls << item->text(0) + item->text(1) + ' ' + item->text(3);
        EXPECT_TRUE(item->font(3).bold());
        EXPECT_EQ(item->foreground(3).color(), QColor(Qt::red));
    }
    return calls;
}

// One run of the program: its store, list and pager, and the open's hook that brings the kept
// calls back.
struct ProgramRun {
    explicit ProgramRun(frmMain& window) : list(window, &kept) {
        SessionOpenHooks::current().resumeDirectorCalls = [this] {
            ResumeDirectorCalls(list, pager);
        };
    }
    ~ProgramRun() { SessionOpenHooks::current().resumeDirectorCalls = nullptr; }
    KeptDirectorCalls kept;
    MainWindowDirectorCalls list;
    DirectorPager pager{nullptr, &kept};
};

// The calls of the session's list come back when the next run opens it, below what this run
// added, and only once however often the session is opened again.
TEST_F(DirectorCalls, TheSessionsCallsAreListedAgainWhenTheNextRunOpensIt) {
    QString path = openSession(SessionBuilder().mitchell(2).client(computer()));
    {
        ProgramRun run(window);
        run.list.addCallOnTop("A", 1, 2, "20:01:00");
        run.list.addCallOnTop("A", 3, 2, "20:05:00");
        CloseSessionDatabase();
    }
    c.lvwTDcalls->clear(); // the window of the next run starts empty

    ProgramRun next(window);
    ContinueSession(path);
    EXPECT_EQ(listedCalls(*c.lvwTDcalls), (QStringList{"A3 20:05:00", "A1 20:01:00"}));
    EXPECT_EQ(logLines("/TMProLog.log").filter("kept from the last run"),
              QStringList{"Director calls kept from the last run: 2 shown again, 0 page(s) sent "
                          "again"});
    next.list.addCallOnTop("B", 2, 3, "20:09:00");
    CloseSessionDatabase();
    ContinueSession(path);
    EXPECT_EQ(listedCalls(*c.lvwTDcalls),
              (QStringList{"B2 20:09:00", "A3 20:05:00", "A1 20:01:00"}));
}

// A close that gives up on the director-call store's stuck sync ends the program with the call's
// row committed and the station's record neither acknowledged nor done with: the pending marker
// still owes the call's list step. The next start shows the kept call, and the station's second
// delivery of that record is that call, not a second row; a later call of the same table and
// round is a call of its own.
TEST_F(DirectorCalls, ACallDeliveredAgainAfterAnAbandonedCloseIsListedAndKeptOnce) {
    StationOnPort line;
    StationLink.PacketMode = 1;
    StationLink.ServerFirmwareText = "1.2.7";
    StationLink.ServerFound = true;
    ProgramStatus.ServerConnected = true;
    QString path = openSession(SessionBuilder().mitchell(2).client(computer()));
    const Bytes record{1, 0x00, 0, 2}; // table A1 calls in round 2
    const QString store = KeptDirectorCalls::defaultPath();
    const QString key = PendingRecord::newRecordKey();
    {
        ProgramRun run(window);
        run.kept.takeCallsToShow(); // the store is there before its sync fails
        // What the first delivery's pass left: the record committed with its steps owed, and
        // the list step's row committed while its sync never came back.
        db::Transaction transaction(OpenSession.SessionDatabase);
        PendingRecord(OpenSession.SessionDatabase)
            .set(record, {"director-call list", "pager messages"}, std::nullopt, key);
        transaction.commit();
        const tmtest::FailingSyncs failing(store + "-wal", tmtest::FailingSyncs::Calls::Every);
        run.list.addCallOfRecord("A", 1, 2, "20:01:00", key);
        CloseSessionDatabase();
    }
    c.lvwTDcalls->clear(); // the window of the next run starts empty
    line.station().queueRecord(record);

    ProgramRun next(window);
    const DirectorCallList::ScopedInstall listed(next.list);
    ContinueSession(path);
    bool finished = false;
    ReadServerData(finished);
    EXPECT_TRUE(line.station().records().empty());
    EXPECT_FALSE(PendingRecord(OpenSession.SessionDatabase).isSet());
    EXPECT_EQ(listedCalls(*c.lvwTDcalls), QStringList{"A1 20:01:00"});
    EXPECT_EQ(next.kept.takeCallsToShow().size(), 0u);

    tmtest::testClock().set(QDateTime(QDate(2026, 12, 14), QTime(20, 9, 0)));
    line.station().queueRecord(record);
    ReadServerData(finished);
    EXPECT_EQ(listedCalls(*c.lvwTDcalls), (QStringList{"A1 20:09:00", "A1 20:01:00"}));
    CloseSessionDatabase();
    db::Database kept = db::Database::open(store);
    EXPECT_EQ(kept.lookup(R"(SELECT COUNT(*) FROM "Calls")").toInt32(), 2);
}

// The pager opens a transmitter again by itself, or finds it gone, between two device events:
// the status bar and the general options dialog follow it as they follow the events.
TEST_F(DirectorCalls, WhatThePagerFindsByItselfReachesTheStatusBarAndTheOptions) {
    RecordedOptions options;
    const ScopedService optionsSet(window.services().generalOptions, options);
    QWidget optionsWindow;
    optionsWindow.setObjectName("frmOptionsGeneral");
    window.directorCalls().findTransmitter();
    EXPECT_FALSE(window.foundTransmitter);
    ASSERT_TRUE(transmitter.listener);

    transmitter.listener(true);
    EXPECT_TRUE(window.foundTransmitter);
    EXPECT_EQ(pagerPanel(), GetText(2507) + " " + GetText(2420));
    transmitter.listener(false);
    EXPECT_FALSE(window.foundTransmitter);
    EXPECT_EQ(pagerPanel(), GetText(2507) + " " + GetText(2421));
    EXPECT_EQ(options.told, (std::vector<bool>{true, false}));
}

// The general options dialog that the Options menu opens hears of the transmitter coming while
// it is shown.
TEST_F(DirectorCalls, TheGeneralOptionsDialogHearsOfTheTransmitterWhileItIsShown) {
    transmitter.found = true;
    bool enabledBefore = true;
    bool enabledAfter = false;
    tmtest::whenModalShown([&](QWidget* dialog) {
        const auto closing = qScopeGuard([dialog] { dialog->close(); });
        auto* pagers = dialog->findChild<QTreeWidget*>("lvwPagers");
        pagers->setCurrentItem(new QTreeWidgetItem(pagers, {"0000010", "Director"}));
        const auto* test = dialog->findChild<QPushButton*>("cmdSendTestMessage");
        enabledBefore = test->isEnabled();
        window.directorCalls().deviceChanged(true, "/dev/ttyUSB3");
        enabledAfter = test->isEnabled();
    });
    window.menuItem("mnuOptions", 1)->trigger();
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter); // the test message may go out now
}

// The devices listed, counting each time the list is read; an extra port is there while its
// file is.
class CountedDevices final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override {
        ++reads;
        std::vector<SerialDevice> devices;
        for (const QString& path : paths)
            devices.push_back({path, {}, {}, {}, {}, {}});
        return devices;
    }
    bool deviceFilePresent(const QString& devicePath) const override {
        return QFileInfo::exists(devicePath);
    }
    QStringList paths;
    mutable int reads = 0;
};

TEST(DeviceWatcherTimer, ReadsTheSystemsPortsOnlyAfterTheDeviceFolderChanged) {
    CountedDevices devices;
    const SystemSerialDevices::ScopedInstall installed(devices);
    const QString folder = tempRoot() + "/dev";
    const QString extra = tempRoot() + "/ttyExtra";
    ASSERT_TRUE(QDir().mkpath(folder));
    const ScopedEnvironment extras("TALLYMAKER_EXTRA_PORTS", extra);
    DeviceWatcher watcher(nullptr, folder);
    QStringList events;
    watcher.DeviceChanged = [&](bool arrival, const QString& deviceName) {
        events << (arrival ? "arrival " : "removal ") + deviceName;
    };
    devices.paths = {"/dev/ttyS0"};
    watcher.start();
    EXPECT_EQ(devices.reads, 1);

    // Nothing came or went in the folder: the list is not read.
    devices.paths = {"/dev/ttyS0", "/dev/ttyUSB0"};
    watcher.poll();
    EXPECT_EQ(devices.reads, 1);
    EXPECT_TRUE(events.isEmpty());

    // An extra port's file is looked at on every tick.
    QFile(extra).open(QIODevice::WriteOnly);
    watcher.poll();
    EXPECT_EQ(events, (QStringList{"arrival /dev/ttyUSB0", "arrival " + extra}));

    // A device file that goes from the folder: the list is read at the next tick and the one
    // after.
    devices.paths = {"/dev/ttyS0"};
    QFile(folder + "/ttyUSB0").open(QIODevice::WriteOnly);
    const int before = devices.reads;
    QElapsedTimer waited;
    waited.start();
    while (devices.reads == before && !waited.hasExpired(60000)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        watcher.poll();
    }
    ASSERT_GT(devices.reads, before);
    EXPECT_EQ(events.last(), "removal /dev/ttyUSB0");
    watcher.poll();
    EXPECT_EQ(devices.reads, before + 2);
    watcher.poll();
    EXPECT_EQ(devices.reads, before + 2);
}

TEST(PagerDeviceEvent, ReopensOnlyTheTransmittersPortNeverTheCables) {
    NoSystemPorts none;
    const SystemSerialDevices::ScopedInstall devicesInstalled(none);
    sim::BaseStation station;
    sim::StationPort transmitterPort(station);
    sim::StationPort cablePort(station);
    const LinkPorts::ScopedInstall second(1, transmitterPort);
    const LinkPorts::ScopedInstall cable(LinkPorts::kCable, cablePort);
    transmitterPort.open();
    LinkPorts::cable().open(); // a terminal transfer on the cable

    DirectorPager pager;
    EXPECT_FALSE(pager.DeviceChanged(true, "/dev/ttyUSB4"));
    EXPECT_FALSE(transmitterPort.isOpen());
    EXPECT_TRUE(cablePort.isOpen());
    EXPECT_EQ(logLines("/USBComErr.log").filter("DeviceArrival:"),
              QStringList{"DeviceArrival: transmitter=False;DeviceName=/dev/ttyUSB4"});
}

} // namespace
