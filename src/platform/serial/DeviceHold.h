#pragma once

#include "platform/RunningHold.h"

#include <QString>
#include <memory>

namespace tally {

// A serial device held by one process at a time. Before the device is opened, a lock file in
// the user's runtime folder, named from the device's number (never from the path as given), is
// locked: another instance of the program that holds the device is seen there, and its device
// is never opened. Once open, the device itself is locked (flock, which holds for programs of
// other users too) and a serial device is put in exclusive mode, so the system refuses
// further opens.
class DeviceHold {
public:
    // Takes the lock file of the device; raises error 8002 when another holds the device. A
    // path that is no character device, or a lock file that cannot be made, takes no file.
    explicit DeviceHold(const QString& device);
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    // Locks the open device and puts a device with modem lines in exclusive mode; raises error
    // 8002 when another process holds it.
    void holdOpenDevice(int fd) const;
    // Ends the exclusive mode; called before the device's descriptor closes.
    static void releaseOpenDevice(int fd);

    // The lock file of a device number: "<runtime folder>/tm-port-<major>-<minor>.lock".
    static QString lockFileFor(unsigned long long deviceNumber);

private:
    const QString m_device;
    std::unique_ptr<RunningHold> m_lockFile;
};

} // namespace tally
