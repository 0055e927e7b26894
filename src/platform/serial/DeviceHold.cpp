#include "platform/serial/DeviceHold.h"

#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/serial/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

namespace tally {

namespace {

TmError lockFailed(const QString& device, int error) {
    return TmError(ErrorNumber::PortCannotOpen,
                   QStringLiteral("Cannot lock the serial port \"%1\": %2")
                       .arg(device, QString::fromLocal8Bit(std::strerror(error))),
                   QStringLiteral("SerialPort"));
}

} // namespace

QString DeviceHold::lockFileFor(unsigned long long deviceNumber) {
    const QString folder = PrivateRunFolder().path;
    if (folder.isEmpty())
        return {};
    const auto device = static_cast<dev_t>(deviceNumber);
    return QStringLiteral("%1/tm-port-%2-%3.lock")
        .arg(folder)
        .arg(major(device))
        .arg(minor(device));
}

DeviceHold::DeviceHold(const QString& device) : m_device(device) {
    struct stat info {};
    if (::stat(device.toLocal8Bit().constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return;
    const QString path = lockFileFor(info.st_rdev);
    if (path.isEmpty())
        return;
    try {
        m_lockFile = RunningHold::take(path, PrivateRunFolder);
    } catch (const TmError&) {
        // Without a usable lock file the lock on the open device still keeps other instances off.
        return;
    }
    if (!m_lockFile)
        throw PortHeldError(device);
}

void DeviceHold::holdOpenDevice(int fd) const {
    if (const int error = TryLockFile(fd)) {
        if (error == EWOULDBLOCK)
            throw PortHeldError(m_device);
        throw lockFailed(m_device, error);
    }
    // Only a device with modem lines is put in exclusive mode: the mode belongs to the device
    // and ends with its last close, but a pseudo-terminal whose far side stays open would keep
    // it after a holder that was killed, and refuse every later open.
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0)
        ::ioctl(fd, TIOCEXCL);
}

void DeviceHold::releaseOpenDevice(int fd) {
    ::ioctl(fd, TIOCNXCL);
}

} // namespace tally
