#pragma once

#include "common/Guid.h"
#include "platform/Installable.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tally {

// Which devices of a device class are present, with their display names and hardware ids. The
// only class known here is "Ports", the serial ports: those the system lists (QSerialPortInfo)
// and those named by the environment variable TALLYMAKER_EXTRA_PORTS, a colon-separated list of
// device paths, each optionally followed by "=" and a hardware id ("/dev/pts/3=USB\VID_04D8&
// PID_FE88"). A USB device's hardware id is rebuilt as "USB\VID_vvvv&PID_pppp" (hexadecimal,
// upper case).

// One serial device as a lister finds it.
struct SerialDevice {
    QString path;        // "/dev/ttyUSB0"
    QString description; // "USB Serial Device"; may be empty
    std::optional<uint16_t> vendorId;
    std::optional<uint16_t> productId;
    QString hardwareId; // given for extra ports; otherwise rebuilt from the ids
    QString driver;     // the kernel driver the port is bound to ("ftdi_sio"); may be empty
};

// Where the system's serial devices come from: QSerialPortInfo unless a test installs its
// own. The extra ports are added to them either way.
class SystemSerialDevices : public Installable<SystemSerialDevices> {
public:
    virtual ~SystemSerialDevices() = default;
    virtual std::vector<SerialDevice> list() const = 0;
    // Whether the device file of a port that TALLYMAKER_EXTRA_PORTS names is there: a named
    // port whose file is missing (a closed pseudo-terminal, an adapter's link after it was
    // pulled out) is not present. The system's own source looks at the file system; a source
    // a test installs takes every named port as present unless it says otherwise.
    virtual bool deviceFilePresent(const QString& devicePath) const;

    // Used while none is installed: the ports QSerialPortInfo lists.
    static SystemSerialDevices& fallback();
};

// "USB\VID_04D8&PID_FE88" for a device with both ids, else the empty text.
QString UsbHardwareId(const SerialDevice& device);
// The id a device is listed with: the given one; for a port of the FTDI driver with both ids
// "FTDIBUS\COMPORT&VID_vvvv&PID_pppp"; otherwise UsbHardwareId.
QString ListedHardwareId(const SerialDevice& device);
// The name of the kernel driver a serial device file is bound to, read from the sysfs tree
// under `sysRoot`; empty when it has none or the tree does not say.
QString KernelDriverOf(const QString& devicePath, const QString& sysRoot = QStringLiteral("/sys"));
// The ports TALLYMAKER_EXTRA_PORTS names, in its order; empty parts are skipped.
std::vector<SerialDevice> ExtraSerialDevices();
// The serial devices present: the system's, then the extra ports whose device file is there
// (an extra port the system also lists takes its place, so that its hardware id can be given).
std::vector<SerialDevice> PresentSerialDevices();

// One device of a list.
class DevInfo_Storage {
public:
    uint32_t Info_DevInst = 0; // the device's number in its list
    GUID_Storage Info_ClassGUID;
    GUID_Storage SPDRP_BUSTYPEGUID; // not filled
    QString SPDRP_DEVICEDESC;
    // The description followed by the device path in brackets: "USB Serial Device
    // (/dev/ttyACM0)".
    QString SPDRP_FRIENDLYNAME;
    QString SPDRP_HARDWAREID;
    // The device path a serial port is opened by.
    QString DevicePath;

    // The friendly name, or the description when the friendly name is empty.
    QString GetName() const;
};

// A list of present devices, filled class by class. Operations that ask the system give a
// status text: "OK", or what failed.
class DevLister {
public:
    void ListClear();
    int ListCount() const;
    // The device at a position counted from 1; another position raises the subscript error.
    const DevInfo_Storage& Item(int index) const;

    // The identifiers of a device class by its name; "Incorrect class name" for a class that
    // does not exist.
    QString GetGUIDByName(const QString& className, std::vector<GUID_Storage>& classIds) const;
    QString GetNameByGUID(const GUID_Storage& classId, QString& className) const;
    // Appends every present device of the class; without a class, those of every class.
    QString AddToList(const GUID_Storage* classId);

    // The text up to its first zero character.
    static QString StrTrimToNull(const QString& text);
    // The text with the pad character in front until it is `size` long; a longer text stays.
    static QString PadStr(const QString& text, int size, QChar padCharacter);

private:
    std::vector<DevInfo_Storage> m_list;
};

} // namespace tally
