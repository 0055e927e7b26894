/*
 * Checks how the pager transmitter is found among the serial devices and what is logged when it is
 * missing or cannot be opened. A fake device list is installed in place of the system's, so no
 * hardware is needed. Detection compares hardware ids, and the last test covers how such an id is
 * built from the vendor, the product and the kernel driver.
 */
#include "PagerFixture.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "pager/cTransmitter.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Hands out whatever `devices` holds at the time of the call, so a test can change the list while
// it stays installed.
class ListedDevices final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override { return devices; }
    std::vector<SerialDevice> devices;
};

SerialDevice device(const QString& path, const QString& hardwareId) {
    SerialDevice d;
    d.path = path;
    d.hardwareId = hardwareId;
    return d;
}

} // namespace

TEST(TransmitterDetection, TakesTheFirstAdapterWithTheTransmittersId) {
    // In the first case the USB device is passed over and the earlier of two matching adapters
    // wins. Letter case does not matter, but the bus does: the right vendor behind a USB prefix is
    // no match.
    const struct {
        const char* name;
        std::vector<SerialDevice> devices;
        const char* expected;
    } cases[] = {
        {"two adapters",
         {device("/dev/ttyACM0", "USB\\VID_04D8&PID_FE88"),
          device("/dev/ttyUSB1", "FTDIBUS\\COMPORT&VID_2A3F&PID_0001"),
          device("/dev/ttyUSB2", "FTDIBUS\\COMPORT&VID_2A3F&PID_0001")},
         "/dev/ttyUSB1"},
        {"lower case",
         {device("/dev/ttyUSB3", "ftdibus\\comport&vid_2a3f&pid_0001")},
         "/dev/ttyUSB3"},
        {"another vendor", {device("/dev/ttyUSB4", "FTDIBUS\\COMPORT&VID_0403&PID_6001")}, ""},
        {"a USB id", {device("/dev/ttyUSB5", "USB\\VID_2A3F&PID_0001")}, ""},
        {"none", {}, ""},
    };
    ListedDevices listed;
    // Declared after the list, so it is removed before the list is destroyed.
    const SystemSerialDevices::ScopedInstall installed(listed);
    for (const auto& c : cases) {
        listed.devices = c.devices;
        EXPECT_EQ(cTransmitter::DetectTransmitter(), c.expected) << c.name;
    }
}

TEST(TransmitterDetection, NoTransmitterIsLoggedOnlyWithThePagerSystemOn) {
    ListedDevices none;
    const SystemSerialDevices::ScopedInstall installed(none);
    cTransmitter xmit;
    EXPECT_EQ(xmit.Init(), cTransmitter::Outcome::NotFound);
    // The outcome is the same either way; with paging off the missing transmitter is just not
    // worth a line.
    EXPECT_EQ(tmtest::programLog(), "");
    tmtest::setPaging(true);
    EXPECT_EQ(xmit.Init(), cTransmitter::Outcome::NotFound);
    EXPECT_TRUE(tmtest::programLog().endsWith("Tallymaker pager transmitter not connected\r\n"));
    EXPECT_EQ(tmtest::lineCount(tmtest::programLog()), 1);
}

TEST(TransmitterDetection, AnAdapterThatCannotBeOpenedIsNotConnected) {
    tmtest::setPaging(true);
    ListedDevices listed;
    // The id ends in PID_1, not PID_0001, and is still taken: the outcome is NotOpened, not
    // NotFound. The path does not exist, so opening it fails.
    listed.devices = {device(tmtest::tempRoot() + "/gone", "FTDIBUS\\COMPORT&VID_2A3F&PID_1")};
    const SystemSerialDevices::ScopedInstall installed(listed);
    cTransmitter xmit;
    EXPECT_EQ(xmit.Init(), cTransmitter::Outcome::NotOpened);
    // A failed opening leaves no trace: no port name is kept and the port is closed.
    EXPECT_TRUE(xmit.ComPortNumber.isEmpty());
    EXPECT_FALSE(LinkPorts::second().isOpen());
    EXPECT_TRUE(tmtest::programLog().endsWith("Tallymaker pager transmitter not connected\r\n"));
    EXPECT_TRUE(tmtest::errorLog().contains("cTransmitter.Init; Port=" + tmtest::tempRoot()));
}

TEST(TransmitterDetection, APortOfTheFtdiDriverGetsTheFtdiBusId) {
    // The sysfs tree: the port's device links to the driver's folder.
    const QString sys = tmtest::tempRoot() + "/sys";
    // KernelDriverOf() takes the root of the tree as an argument, so a temporary folder can play
    // the part of /sys.
    ASSERT_TRUE(QDir().mkpath(sys + "/bus/usb-serial/drivers/ftdi_sio"));
    ASSERT_TRUE(QDir().mkpath(sys + "/class/tty/ttyUSB0/device"));
    ASSERT_TRUE(QDir().mkpath(sys + "/class/tty/ttyACM0/device"));
    ASSERT_TRUE(QFile::link(sys + "/bus/usb-serial/drivers/ftdi_sio",
                            sys + "/class/tty/ttyUSB0/device/driver"));
    EXPECT_EQ(KernelDriverOf("/dev/ttyUSB0", sys), "ftdi_sio");
    // This port has a device folder but no driver link, which gives an empty name, not an error.
    EXPECT_EQ(KernelDriverOf("/dev/ttyACM0", sys), "");

    SerialDevice adapter;
    adapter.vendorId = 0x2A3F;
    adapter.productId = 0x00B1;
    // The numbers are written as four upper-case hex digits, so 0x00B1 becomes 00B1.
    EXPECT_EQ(ListedHardwareId(adapter), "USB\\VID_2A3F&PID_00B1");
    adapter.driver = "ftdi_sio";
    EXPECT_EQ(ListedHardwareId(adapter), "FTDIBUS\\COMPORT&VID_2A3F&PID_00B1");
    // An id the device already carries wins over one built from its numbers and driver.
    adapter.hardwareId = "given";
    EXPECT_EQ(ListedHardwareId(adapter), "given");
}
