// Finding the base station and a cable terminal: the device lister, the probe's rules on
// in-process devices, and the simulator found over pseudo-terminals like a real base station.

#include "link/Detection.h"
#include "LinkFixture.h"
#include "basestation/BaseStation.h"
#include "basestation/PtyStation.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "link/ByteExchange.h"
#include "link/CommandExchange.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "platform/serial/SerialPort.h"
#include "support/ErrorNumber.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QStringList>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdlib.h>
#include <unistd.h>

using namespace tally;

namespace {

// Serial devices in-process, each a function from a byte received to its answer; a path
// without a device cannot be opened. Nothing arrives later, so a missing answer times out at
// once.
class DeviceBench final : public SerialPort {
public:
    using Device = std::function<QByteArray(uint8_t)>;

    // The throw comes before any state changes, so a failed open is not recorded in `opened`. That
    // is why tests that list a path without a device do not find it among the opened ports.
    void open() override {
        if (!devices.count(portName()))
            throw TmError(ErrorNumber::PortCannotOpen, "no such device: " + portName());
        m_open = true;
        m_input.clear();
        opened << portName();
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool isDead() const override { return false; }
    void setDtr(bool) override {}
    void setRts(bool) override {}
    int bytesWaiting() override { return static_cast<int>(m_input.size()); }
    QByteArray read() override { return takeInput(m_input); }
    // Answers are queued before write returns, byte by byte in the order sent. A device that
    // returns an empty array adds nothing, and waitForBytes then reports false without waiting for
    // the deadline.
    void write(const QByteArray& bytes) override {
        for (const char b : bytes)
            m_input += devices.at(portName())(static_cast<uint8_t>(b));
    }
    void clearInput() override { m_input.clear(); }
    bool waitForBytes(int count, const QDeadlineTimer&) override { return m_input.size() >= count; }

    // Keyed by port name. Tests may change the map between probes; erasing an entry makes that
    // path fail to open although it stays listed.
    std::map<QString, Device> devices;
    QStringList opened;

private:
    bool m_open = false;
    QByteArray m_input;
};

// The station is captured by reference, so it must outlive every write the bench makes to this
// device.
DeviceBench::Device stationDevice(sim::BaseStation& station) {
    return [&station](uint8_t byte) { return station.receive(byte); };
}

DeviceBench::Device silentDevice() {
    return [](uint8_t) { return QByteArray(); };
}

QByteArray one(char c) {
    return QByteArray(1, c);
}

constexpr ProbeTiming kNoPauses{0, 0, 10};

// The serial devices the system lists, as the test sets them.
class ListedDevices final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return devices; }
    std::vector<SerialDevice> devices;
};

// Fixture that replaces both sources of ports: the system's device list through m_system and the
// extra ports through the environment variable. A test therefore sees the ports it names itself,
// whatever the machine has. Without useBench or installCable, the probe works on the program's own
// port, as the pseudo-terminal tests need.
class Detection : public testing::Test {
protected:
    // The bench on the base station's port, its devices listed as extra ports in this order.
    void useBench(const QStringList& listed) {
        LinkPorts::installServer(&m_bench);
        // The entries are separated by colons, so {"/dev/a", "/dev/b"} becomes "/dev/a:/dev/b". An
        // empty list sets an empty value.
        listExtraPorts(listed.join(':'));
    }
    void listExtraPorts(const QString& value) {
        // Without this, make_unique would build the new object while the old one still stood, and
        // destroying the old one afterwards would undo the value just set.
        m_env.reset(); // puts back the value from before the test first
        m_env = std::make_unique<tmtest::ScopedEnvironment>("TALLYMAKER_EXTRA_PORTS", value);
    }
    static QString setting(const char* key) {
        return SettingsStore::get(kSettingsApp, "Startup", key, "<none>");
    }
    // The results land in m_version and m_port. A false result does not mean that m_port is empty:
    // it can hold the last port tried, so check it for a found port only after true.
    bool probe(bool atStartUp, bool usb = false) {
        return ProbeServerPorts(m_version, m_port, atStartUp, usb, kNoPauses);
    }

    ListedDevices m_system;
    // Declared after m_system because it refers to it. Members are destroyed in reverse order, so
    // the installation ends while the list still exists.
    const SystemSerialDevices::ScopedInstall m_installed{m_system};
    DeviceBench m_bench;
    std::unique_ptr<tmtest::ScopedEnvironment> m_env;
    QString m_version;
    QString m_port;
};

} // namespace

TEST_F(Detection, TheListerNamesSystemAndExtraPorts) {
    m_system.devices = {{"/dev/ttyACM0", "USB Serial Device", 0x04D8, 0xFE88, {}, {}},
                        {"/dev/ttyS0", "", std::nullopt, std::nullopt, {}, {}},
                        {"/dev/pts/7", "Replaced", std::nullopt, std::nullopt, {}, {}}};
    // Two entries separated by an empty one, which is skipped. The first gives a hardware ID after
    // "=", the second is a bare path. Since /dev/pts/7 is also in the system's list, the total is
    // 3 + 2 - 1 = 4.
    listExtraPorts("/dev/pts/7=usb\\vid_04d8&pid_fe88&mi_00::/tmp/port");

    DevLister lister;
    std::vector<GUID_Storage> classIds;
    EXPECT_EQ(lister.GetGUIDByName("Ports", classIds), "OK");
    ASSERT_EQ(classIds.size(), 1u);
    QString className;
    EXPECT_EQ(lister.GetNameByGUID(classIds[0], className), "OK");
    EXPECT_EQ(className, "Ports");
    std::vector<GUID_Storage> none;
    EXPECT_EQ(lister.GetGUIDByName("NoSuchClass", none), "Incorrect class name");
    EXPECT_TRUE(none.empty());

    EXPECT_EQ(lister.AddToList(&classIds[0]), "OK");
    ASSERT_EQ(lister.ListCount(), 4);
    // Items count from 1. The name is the description with the path in parentheses; an empty
    // description, as for /dev/ttyS0, becomes "Serial port".
    EXPECT_EQ(lister.Item(1).GetName(), "USB Serial Device (/dev/ttyACM0)");
    // Built from the numeric vendor and product IDs as four upper-case hex digits each. An ID from
    // an extra entry keeps its spelling, as the lower-case one of item 3 shows.
    EXPECT_EQ(lister.Item(1).SPDRP_HARDWAREID, "USB\\VID_04D8&PID_FE88");
    EXPECT_EQ(lister.Item(2).GetName(), "Serial port (/dev/ttyS0)");
    EXPECT_EQ(lister.Item(2).SPDRP_HARDWAREID, "");
    EXPECT_EQ(lister.Item(3).DevicePath, "/dev/pts/7"); // the extra entry replaced the system's
    EXPECT_EQ(lister.Item(3).SPDRP_HARDWAREID, "usb\\vid_04d8&pid_fe88&mi_00");
    EXPECT_EQ(lister.Item(4).DevicePath, "/tmp/port");
    EXPECT_EQ(ListComPorts(),
              QStringList({"/dev/ttyACM0", "/dev/ttyS0", "/dev/pts/7", "/tmp/port"}));

    // An entry without a port path gets its bare description as the name, with no empty
    // parentheses.
    DevInfo_Storage bare;
    bare.SPDRP_DEVICEDESC = "Communications Port";
    EXPECT_EQ(bare.GetName(), "Communications Port");
    lister.ListClear();
    EXPECT_EQ(tmtest::errorNumberOf([&] { lister.Item(1); }), ErrorNumber::SubscriptOutOfRange);
    // Padding goes on the left up to the given width, and a longer text is not cut: "1234" stays
    // whole at width 3.
    EXPECT_EQ(DevLister::PadStr("7", 3, '0'), "007");
    EXPECT_EQ(DevLister::PadStr("1234", 3, '0'), "1234");
    // The text ends at the first null character, as in a fixed-size buffer whose rest holds old
    // data.
    EXPECT_EQ(DevLister::StrTrimToNull(QString("COM3") + QChar(0) + "junk"), "COM3");
}

TEST_F(Detection, UsbServerPortIsFoundByItsHardwareId) {
    // The first device has no vendor or product ID, so the search must pass over it instead of
    // taking the first port listed.
    m_system.devices = {{"/dev/ttyS0", "", std::nullopt, std::nullopt, {}, {}},
                        {"/dev/ttyACM3", "USB Serial Device", 0x04D8, 0xFE88, {}, {}}};
    EXPECT_TRUE(FindUsbServerPort());
    EXPECT_EQ(setting("USBPort"), "/dev/ttyACM3");
    // The first 21 characters count, in any letter case.
    m_system.devices.clear();
    // "usb\vid_04d8&pid_fe88" is 4 + 8 + 1 + 8 = 21 characters, so the "\5&2" behind it plays no
    // part in the match.
    listExtraPorts("/dev/pts/4=usb\\vid_04d8&pid_fe88\\5&2");
    EXPECT_TRUE(FindUsbServerPort());
    EXPECT_EQ(setting("USBPort"), "/dev/pts/4");
    // This ID differs in its 21st character alone, which is enough to refuse it. The failed search
    // also overwrites the port found before with an empty text.
    listExtraPorts("/dev/pts/4=USB\\VID_04D8&PID_FE89");
    EXPECT_FALSE(FindUsbServerPort());
    EXPECT_EQ(setting("USBPort"), "");
}

TEST_F(Detection, TheProbeFindsTheBaseStationAndChoosesItsProtocol) {
    // The version byte carries one digit in each half: 0x10 reads as "1.0" and 0x11 as "1.1".
    for (const uint8_t versionByte : {uint8_t(0x10), uint8_t(0x11)}) {
        SCOPED_TRACE(versionByte);
        sim::StationOptions options;
        options.packetProtocol = versionByte == 0x11;
        options.versionByte = versionByte;
        sim::BaseStation station(options);
        // The station lives for one round of the loop, so the map is replaced each time and no
        // entry of the last round is used again.
        m_bench.devices = {{"/dev/a", silentDevice()}, {"/dev/b", stationDevice(station)}};
        // /dev/x has no device and /dev/a gives no answer, so the probe has to get past both a
        // failed open and a timeout to reach the station.
        useBench({"/dev/x", "/dev/a", "/dev/b"});
        EXPECT_TRUE(probe(false));
        EXPECT_TRUE(StationLink.ServerFound);
        EXPECT_EQ(m_port, "/dev/b");
        EXPECT_EQ(m_version, versionByte == 0x11 ? "1.1" : "1.0");
        // The test does not set PacketMode. The first round leaves it at 0, so the 1 expected in
        // the second must come from the probe.
        EXPECT_EQ(StationLink.PacketMode, versionByte == 0x11 ? 1 : 0);
        EXPECT_TRUE(m_bench.isOpen());
        EXPECT_EQ(m_bench.portName(), "/dev/b");
        EXPECT_EQ(setting("DonglePort"), "/dev/b");
        // The base station confirms the link afterwards, as the start-up detection asks.
        QString communication;
        EXPECT_TRUE(GetCommunicationVersion(communication));
        // The same in both rounds, although m_version differs: the communication version is asked
        // for separately and is not derived from the version byte.
        EXPECT_EQ(communication, "1.1");
    }
}

TEST_F(Detection, AtStartUpTheLastPortIsTriedFirst) {
    sim::BaseStation station;
    m_bench.devices = {{"/dev/a", silentDevice()}, {"/dev/b", stationDevice(station)}};
    useBench({"/dev/a", "/dev/b"});
    SettingsStore::save(kSettingsApp, "Startup", "DonglePort", "/dev/b");
    EXPECT_TRUE(probe(true));
    // A single open shows that the remembered port was tried before the list, where /dev/a comes
    // first.
    EXPECT_EQ(m_bench.opened, QStringList{"/dev/b"});

    // A stale port is tried first and again in its place.
    m_bench.opened.clear();
    SettingsStore::save(kSettingsApp, "Startup", "DonglePort", "/dev/a");
    EXPECT_TRUE(probe(true));
    EXPECT_EQ(m_bench.opened, QStringList({"/dev/a", "/dev/a", "/dev/b"}));
}

TEST_F(Detection, NothingFoundClearsTheFlagAndForgetsThePort) {
    m_bench.devices = {{"/dev/a", silentDevice()}};
    useBench({"/dev/a", "/dev/none"});
    // Set beforehand so that the check below proves the probe clears the flag and did not just
    // find it false.
    StationLink.ServerFound = true;
    SettingsStore::save(kSettingsApp, "Startup", "DonglePort", "/dev/a");
    EXPECT_FALSE(probe(true));
    EXPECT_FALSE(StationLink.ServerFound);
    // The last port tried stays in m_port even though its open failed.
    EXPECT_EQ(m_port, "/dev/none");
    // The first open is the remembered port, the other two are one for each pass over the list.
    // /dev/none is tried as well but cannot be opened, so it leaves no entry.
    EXPECT_EQ(m_bench.opened, QStringList({"/dev/a", "/dev/a", "/dev/a"})); // two passes
    EXPECT_EQ(setting("DonglePort"), "");
    EXPECT_FALSE(m_bench.isOpen());

    // While the program ends the probe stops at once and leaves the flag alone.
    StationLink.ServerFound = true;
    ProgramStatus.ProgramEnding = true;
    m_bench.opened.clear();
    EXPECT_FALSE(probe(false));
    EXPECT_TRUE(StationLink.ServerFound);
    EXPECT_TRUE(m_bench.opened.isEmpty());
}

TEST_F(Detection, DevicesThatAreNoBaseStationAreGivenUp) {
    sim::StationOptions otherName;
    // Differs from a base station's name within the first ten characters, "RFTMCLIENT" against
    // "RFTMSERVER". It otherwise answers like a station, so the name alone must rule it out.
    otherName.deviceName = "RFTMCLIENT000001";
    sim::BaseStation client(otherName);
    int echoes = 0;
    // The second device answers the version request 0x80 with 0x64, which would read as version
    // 6.4, and zero to all else. It must be refused too.
    m_bench.devices = {
        // Answers everything with letters: some other device that talks.
        {"/dev/talker", [&echoes](uint8_t) { return ++echoes, one('U'); }},
        {"/dev/newer", [](uint8_t byte) { return one(byte == 0x80 ? 0x64 : 0); }},
        {"/dev/client", stationDevice(client)},
    };
    useBench({"/dev/talker", "/dev/newer", "/dev/client"});
    EXPECT_FALSE(probe(false));
    // The talker gets 18 bytes in all before it is given up. The count is exact, so a change in
    // how many requests the probe sends shows up here.
    EXPECT_EQ(echoes, 1 + 17);
    // One open for each device: without the start-up flag, the search makes a single pass and
    // tries no remembered port first.
    EXPECT_EQ(m_bench.opened, QStringList({"/dev/talker", "/dev/newer", "/dev/client"}));

    // Answers the first zero byte with "U" and lets the name requests that follow time out: it
    // is still resynchronised and probed.
    sim::BaseStation late;
    bool first = true;
    bool versionAsked = false;
    // The first byte gets "U" and does not reach the station. After that every 85 is swallowed
    // until 0x80 has been seen, while other bytes pass through. versionAsked is updated before it
    // is tested, so the 0x80 itself reaches the station.
    m_bench.devices["/dev/late"] = [&](uint8_t byte) {
        if (std::exchange(first, false))
            return one('U');
        versionAsked = versionAsked || byte == 0x80;
        return byte == 85 && !versionAsked ? QByteArray() : late.receive(byte);
    };
    useBench({"/dev/late"});
    EXPECT_TRUE(probe(false));

    // Only the first ten characters of the name count.
    sim::StationOptions anyTail;
    // "RFTMSERVER" is the ten characters that count; the six behind it are deliberately neither
    // digits nor letters alone.
    anyTail.deviceName = "RFTMSERVERzz-?!#";
    sim::BaseStation tail(anyTail);
    m_bench.devices["/dev/tail"] = stationDevice(tail);
    useBench({"/dev/tail"});
    EXPECT_TRUE(probe(false));
}

TEST_F(Detection, AUsbProbeWritesItsTraceWhenNothingAnswers) {
    m_bench.devices = {{"/dev/usb", [](uint8_t byte) { return byte == 0 ? one(7) : one(0x64); }}};
    // Nothing is listed, so the USB probe can have its port only from the USBPort setting saved
    // below.
    useBench({});
    SettingsStore::save(kSettingsApp, "Startup", "USBPort", "/dev/usb");
    SettingsStore::save(kSettingsApp, "Startup", "DonglePort", "/dev/kept");
    StationLink.PacketMode = 1;
    EXPECT_FALSE(probe(false, true));
    // A failed USB probe leaves the remembered serial port alone, whereas a failed serial search
    // clears it.
    EXPECT_EQ(setting("DonglePort"), "/dev/kept");
    const QString trace = tmtest::readTextFile(GetLogFileLocation() + "/USBComErr.log");
    // S is the byte sent and R the answer: the device gives 7 to a zero byte. The parts follow
    // each other without separators, so the match depends on the exact text and order.
    EXPECT_TRUE(trace.contains("USB server=truePort=/dev/usbDTR/RTS resetPort open=trueInbuffer=0"
                               "S=0;R=7S=0;R=7;cnt=66;SCE=False"))
        << trace.toStdString();
    // 128 is the version request 0x80, and 100 is the device's answer 0x64.
    EXPECT_TRUE(trace.contains("S=128;R=100tmpCV=100\r\n")) << trace.toStdString();
}

TEST_F(Detection, ACableTerminalIsFoundOnTheSecondPort) {
    const QString name = "TM2-TERMINAL-042";
    int nameIndex = 0;
    m_bench.devices = {
        {"/dev/server", silentDevice()},
        {"/dev/quiet", silentDevice()},
        {"/dev/terminal",
         [&](uint8_t byte) {
             // Bytes other than 0x80 and 60 each take the next character of the 16-character name.
             // nameIndex is not set back, so this device can serve one detection, and the second
             // run below removes it.
             if (byte == 0x80)
                 return one(0x23);
             if (byte == 60)
                 return one(105);
             return one(name[nameIndex++].toLatin1());
         }},
    };
    LinkPorts::installCable(&m_bench);
    listExtraPorts("/dev/server:/dev/quiet:/dev/terminal");
    // With the flag set, the port in DonglePort belongs to the base station and is skipped.
    // /dev/server is therefore missing from the opened ports below.
    StationLink.ServerFound = true;
    SettingsStore::save(kSettingsApp, "Startup", "DonglePort", "/dev/server");
    QString found;
    QString version;
    EXPECT_TRUE(DetectTerminalOnCable(found, version, kNoPauses));
    EXPECT_EQ(found, name);
    EXPECT_EQ(version, "2.3");
    EXPECT_EQ(m_bench.opened, QStringList({"/dev/quiet", "/dev/terminal"}));
    EXPECT_TRUE(m_bench.isOpen());
    // A successful detection leaves the port open for its caller, who must close it here.
    CloseCablePort();
    EXPECT_FALSE(m_bench.isOpen());

    // The path stays listed but can no longer be opened, so only /dev/quiet is recorded in the two
    // passes.
    m_bench.devices.erase("/dev/terminal");
    m_bench.opened.clear();
    EXPECT_FALSE(DetectTerminalOnCable(found, version, kNoPauses));
    EXPECT_EQ(m_bench.opened, QStringList({"/dev/quiet", "/dev/quiet"})); // two passes
}

// ---- Over pseudo-terminals ----

namespace {

// A pseudo-terminal that nobody answers on.
class SilentLine {
public:
    // The other end can be opened only after grantpt and unlockpt. If a step fails, the path stays
    // empty, which the tests check first. The master is held open but not read, so what the probe
    // writes gets no answer.
    SilentLine() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~SilentLine() {
        if (m_master >= 0)
            ::close(m_master);
    }
    const QString& path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace

TEST_F(Detection, TheSimulatorIsFoundOnAPseudoTerminalInBothProtocols) {
    struct Case {
        bool packet;
        bool usb;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.usb ? "USB, packet protocol" : "serial, byte protocol");
        SettingsStore::remove(kSettingsApp, "Startup", "DonglePort");
        sim::StationOptions options;
        options.packetProtocol = c.packet;
        options.versionByte = c.packet ? 0x12 : 0x10;
        // An older station has no protocol level, which -1 stands for; the firmware reply then
        // holds none, and value_or turns that into 0.
        if (!c.packet) {
            options.firmware = "1.0";
            options.protocolLevel = -1;
        }
        sim::BaseStation station(options);
        sim::PtyStation line(station);
        line.start();
        // Only the USB round adds "=" and the hardware ID, so FindUsbServerPort finds nothing in
        // the serial round.
        listExtraPorts(line.devicePath() + (c.usb ? "=" + kUsbServerHardwareId : QString()));

        // What the start-up detection does: the USB device first, then the probe.
        EXPECT_EQ(FindUsbServerPort(), c.usb);
        StationLink.PacketMode = c.usb ? 1 : 0;
        EXPECT_TRUE(ProbeServerPorts(m_version, m_port, true, c.usb, kNoPauses));
        EXPECT_EQ(m_port, line.devicePath());
        EXPECT_EQ(StationLink.PacketMode, c.packet ? 1 : 0);
        QString communication;
        EXPECT_TRUE(GetCommunicationVersion(communication));
        const FirmwareReply firmware = GetServerFirmwareVersion();
        EXPECT_EQ(firmware.version.text, c.packet ? "1.2.7" : "1.0");
        EXPECT_EQ(firmware.version.protocolLevel.value_or(0), c.packet ? 5 : 0);
        EXPECT_EQ(setting("DonglePort"), c.usb ? "<none>" : line.devicePath());
        // Closed before the line stops, so that the port is not left open on a pseudo-terminal
        // that is going away and the next round starts with a closed port.
        LinkPorts::server().close();
        line.stop();
    }
}

// The serial search (the concurrent instance's only one) leaves a USB base station alone, even
// where the port last found was that station's: it belongs to the USB probe of the first
// instance.
TEST_F(Detection, TheSerialSearchLeavesTheUsbBaseStationAlone) {
    CountingStation usb;
    sim::PtyStation usbLine(usb);
    usbLine.start();
    CountingStation serial;
    sim::PtyStation serialLine(serial);
    serialLine.start();
    const struct {
        const char* name;
        bool serialListed;
    } cases[] = {{"only a USB base station", false}, {"a serial one too", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stations answer throughout; what changes between the cases is whether the serial
        // one is listed.
        listExtraPorts(usbLine.devicePath() + "=" + kUsbServerHardwareId +
                       (c.serialListed ? ":" + serialLine.devicePath() : QString()));
        SettingsStore::save(kSettingsApp, "Startup", "DonglePort", usbLine.devicePath());
        StationLink.PacketMode = 0;
        EXPECT_EQ(probe(true), c.serialListed);
        EXPECT_EQ(StationLink.ServerFound, c.serialListed);
        if (c.serialListed) {
            EXPECT_EQ(m_port, serialLine.devicePath());
        }
        // The counter runs on over both cases, so zero means that not one byte reached the USB
        // station, even as the remembered port.
        EXPECT_EQ(usb.received, 0);
        LinkPorts::server().close();
    }
    // Proves that the counting works, so the zero above is a real result.
    EXPECT_GT(serial.received, 0);
}

TEST_F(Detection, ASilentPseudoTerminalIsNoBaseStation) {
    SilentLine silent;
    ASSERT_FALSE(silent.path().isEmpty());
    listExtraPorts(silent.path());
    EXPECT_FALSE(probe(false));
    EXPECT_FALSE(StationLink.ServerFound);
    EXPECT_FALSE(LinkPorts::server().isOpen());
}

// USB base stations, the first free but silent (another program reads its line without a
// lock), the next one's port not to be opened: the USB probe passes over both to the third,
// which it then uses, and names the silent port once in the program log however often it
// searches.
TEST_F(Detection, AUsbStationThatGivesNoValidAnswerIsPassedOverToTheNextOne) {
    SilentLine silent;
    ASSERT_FALSE(silent.path().isEmpty());
    // A directory has a path that can be listed but cannot be opened as a serial port.
    const QString notAPort = tmtest::tempRoot() + "/notAPort";
    ASSERT_TRUE(QDir().mkpath(notAPort));
    CountingStation free;
    sim::PtyStation freeLine(free);
    freeLine.start();
    // The separator holds the ID and the colon, so join yields "silent=ID:notAPort=ID:free" and
    // the last "=ID" has to be appended.
    listExtraPorts(QStringList{silent.path(), notAPort, freeLine.devicePath()}.join(
                       "=" + kUsbServerHardwareId + ":") +
                   "=" + kUsbServerHardwareId);
    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "at start-up" : "later");
        ASSERT_TRUE(FindUsbServerPort());
        // Each search writes the first matching port again, which undoes the choice of the round
        // before. The probe must therefore pass over the silent port anew in both rounds.
        EXPECT_EQ(setting("USBPort"), silent.path());
        StationLink.PacketMode = 1;
        ASSERT_TRUE(probe(atStartUp, true));
        EXPECT_EQ(m_port, freeLine.devicePath());
        EXPECT_EQ(setting("USBPort"), freeLine.devicePath());
        EXPECT_TRUE(LinkPorts::server().isOpen());
        LinkPorts::server().close();
    }
    // One line after two rounds, and none for the port that could not be opened.
    EXPECT_EQ(
        LinkTest::logLines("TMProLog.log"),
        QStringList{"USB server at port " + silent.path() + " gave no valid answer; passed over"});
    freeLine.stop();
}
