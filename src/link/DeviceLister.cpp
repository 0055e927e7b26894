/*
 * Gathers the serial ports from the system's enumeration and from an environment variable, and
 * turns them into numbered records with a name, a hardware id and a device path.
 * PresentSerialDevices merges the two sources, and DevLister::AddToList makes one record of each
 * merged device, with ListedHardwareId choosing its id. Each AddToList asks the sources afresh and
 * appends to what the list holds, so ListClear has to come first when a new list is wanted.
 */
#include "link/DeviceLister.h"

#include "common/TextHelpers.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

namespace tally {

namespace {

const QString kOk = QStringLiteral("OK");
const QString kPortsClass = QStringLiteral("Ports");
// The identifier the serial-port device class has always had.
constexpr Guid kPortsClassGuid{
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

Guid valueOf(const GUID_Storage& storage) {
    Guid value;
    storage.CopyToThisPTR(value);
    return value;
}

class SerialPortInfoDevices final : public SystemSerialDevices {
public:
    bool deviceFilePresent(const QString& devicePath) const override {
        return QFileInfo::exists(devicePath); // a link to a device that is gone is not
    }
    std::vector<SerialDevice> list() const override {
        std::vector<SerialDevice> devices;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            SerialDevice device;
            device.path = info.systemLocation();
            device.description = info.description();
            // An id the system does not report stays unset rather than 0, which is how
            // UsbHardwareId tells a port without USB ids from one that has them.
            if (info.hasVendorIdentifier())
                device.vendorId = info.vendorIdentifier();
            if (info.hasProductIdentifier())
                device.productId = info.productIdentifier();
            device.driver = KernelDriverOf(device.path);
            devices.push_back(device);
        }
        return devices;
    }
};

} // namespace

std::vector<SerialDevice> PresentSerialDevices() {
    const SystemSerialDevices& system = SystemSerialDevices::current();
    std::vector<SerialDevice> devices = system.list();
    for (const SerialDevice& extra : ExtraSerialDevices()) {
        if (!system.deviceFilePresent(extra.path))
            continue;
        // Dropping the system's entry first keeps one entry per path and lets the extra port's
        // hardware id win. The extra port then stands at the end of the list, and of two extra
        // ports with the same path the later one stays. Paths are compared as text, so a link and
        // its target count as two ports.
        std::erase_if(devices, [&extra](const SerialDevice& d) { return d.path == extra.path; });
        devices.push_back(extra);
    }
    return devices;
}

bool SystemSerialDevices::deviceFilePresent(const QString&) const {
    return true;
}

SystemSerialDevices& SystemSerialDevices::fallback() {
    static SerialPortInfoDevices system;
    return system;
}

QString UsbHardwareId(const SerialDevice& device) {
    if (!device.vendorId || !device.productId)
        return {};
    // Each id is padded to four hexadecimal digits: 0x4D8 gives "04d8", which the final
    // upper-casing turns into "04D8".
    return QStringLiteral("USB\\VID_%1&PID_%2")
        .arg(*device.vendorId, 4, 16, QLatin1Char('0'))
        .arg(*device.productId, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString ListedHardwareId(const SerialDevice& device) {
    if (!device.hardwareId.isEmpty())
        return device.hardwareId;
    const QString usb = UsbHardwareId(device);
    // mid(4) cuts off the leading "USB\", so "USB\VID_0403&PID_6001" becomes
    // "FTDIBUS\COMPORT&VID_0403&PID_6001". Without both ids there is nothing to put behind the
    // prefix, and the empty text is returned.
    if (device.driver == QLatin1String("ftdi_sio") && !usb.isEmpty())
        return QStringLiteral("FTDIBUS\\COMPORT&") + usb.mid(4);
    return usb;
}

QString KernelDriverOf(const QString& devicePath, const QString& sysRoot) {
    const QString name = QFileInfo(devicePath).fileName();
    if (name.isEmpty())
        return {};
    // /sys/class/tty/ttyUSB0/device/driver links to the driver's folder.
    const QFileInfo driver(sysRoot + QStringLiteral("/class/tty/") + name +
                           QStringLiteral("/device/driver"));
    // The driver's name is the last part of the link's target. When the link does not exist
    // canonicalFilePath gives the empty text, and so does this function.
    return QFileInfo(driver.canonicalFilePath()).fileName();
}

std::vector<SerialDevice> ExtraSerialDevices() {
    std::vector<SerialDevice> devices;
    const QString value = qEnvironmentVariable("TALLYMAKER_EXTRA_PORTS");
    for (const QString& part : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        SerialDevice device;
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Without an equals sign the index is -1, and left(-1) gives the whole part as the path.
        // Only the first equals sign separates; later ones stay in the hardware id.
        device.path = part.left(equals).trimmed();
        if (equals >= 0)
            device.hardwareId = part.mid(equals + 1).trimmed();
        if (!device.path.isEmpty())
            devices.push_back(device);
    }
    return devices;
}

QString DevInfo_Storage::GetName() const {
    return SPDRP_FRIENDLYNAME.isEmpty() ? SPDRP_DEVICEDESC : SPDRP_FRIENDLYNAME;
}

void DevLister::ListClear() {
    m_list.clear();
}

int DevLister::ListCount() const {
    return static_cast<int>(m_list.size());
}

const DevInfo_Storage& DevLister::Item(int index) const {
    if (index < 1 || index > ListCount())
        throw TmError(
            ErrorNumber::SubscriptOutOfRange,
            QStringLiteral("Subscript out of range: device %1 of %2").arg(index).arg(ListCount()),
            QStringLiteral("DevLister.Item"));
    // The reference points into the list itself, so a later AddToList or ListClear can invalidate
    // it.
    return m_list[static_cast<size_t>(index - 1)];
}

QString DevLister::GetGUIDByName(const QString& className,
                                 std::vector<GUID_Storage>& classIds) const {
    // A refused name leaves classIds as the caller passed it; a known one replaces its contents.
    if (className.compare(kPortsClass, Qt::CaseInsensitive) != 0)
        return QStringLiteral("Incorrect class name");
    GUID_Storage id;
    id.CopyFromThisPTR(kPortsClassGuid);
    classIds = {id};
    return kOk;
}

QString DevLister::GetNameByGUID(const GUID_Storage& classId, QString& className) const {
    if (valueOf(classId) == kPortsClassGuid) {
        className = kPortsClass;
        return kOk;
    }
    className.clear();
    return QStringLiteral("The class identifier names no device class known here");
}

QString DevLister::AddToList(const GUID_Storage* classId) {
    if (classId && !(valueOf(*classId) == kPortsClassGuid))
        return kOk; // a class without serial devices: none present
    for (const SerialDevice& device : PresentSerialDevices()) {
        DevInfo_Storage info;
        // The numbering continues from the entries already there: with three in the list the next
        // gets 4, the same position that Item takes.
        info.Info_DevInst = static_cast<uint32_t>(m_list.size() + 1);
        info.Info_ClassGUID.CopyFromThisPTR(kPortsClassGuid);
        info.SPDRP_DEVICEDESC = device.description;
        // This text is never empty, as a port without a description becomes "Serial port
        // (/dev/ttyS0)"; GetName therefore gives it for every record made here.
        info.SPDRP_FRIENDLYNAME =
            (device.description.isEmpty() ? QStringLiteral("Serial port") : device.description) +
            QStringLiteral(" (") + device.path + QLatin1Char(')');
        info.SPDRP_HARDWAREID = ListedHardwareId(device);
        info.DevicePath = device.path;
        m_list.push_back(info);
    }
    return kOk;
}

QString DevLister::StrTrimToNull(const QString& text) {
    return TrimAtNull(text);
}

QString DevLister::PadStr(const QString& text, int size, QChar padCharacter) {
    if (text.size() >= size)
        return text;
    // The count is positive here because longer and equal texts have already returned: "7" padded
    // with "0" to size 3 gives "007".
    return QString(size - text.size(), padCharacter) + text;
}

} // namespace tally
