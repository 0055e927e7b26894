/*
 * Polls the serial ports and turns differences between two readings into arrival and removal
 * callbacks. m_ticksDue decides what a tick does: negative reads the ports, positive reads them
 * and counts down, and zero reads them only if the extra ports differ. start must come first, or
 * the first Tick would report ports already present as arrivals.
 */
#include "shell/DeviceWatcher.h"

#include "link/DeviceLister.h"

namespace tally {

namespace {

// A device file appears before the system has finished setting the device up: its ports are
// read at the tick after too.
constexpr int kTicksAfterChange = 2;

} // namespace

DeviceWatcher::DeviceWatcher(QObject* parent, const QString& deviceFolder) : QObject(parent) {
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DeviceWatcher::poll);
    if (!m_folder.addPath(deviceFolder))
        m_ticksDue = -1; // not watched: read at every tick
    connect(&m_folder, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Keeps -1 as it is, so an unwatched folder stays read at every tick.
        if (m_ticksDue >= 0)
            m_ticksDue = kTicksAfterChange;
    });
}

QStringList DeviceWatcher::presentPorts() {
    QStringList paths;
    for (const SerialDevice& device : PresentSerialDevices())
        paths << device.path;
    return paths;
}

QStringList DeviceWatcher::presentExtraPorts() {
    const SystemSerialDevices& system = SystemSerialDevices::current();
    QStringList paths;
    for (const SerialDevice& extra : ExtraSerialDevices())
        if (system.deviceFilePresent(extra.path))
            paths << extra.path;
    return paths;
}

void DeviceWatcher::start() {
    m_known = presentPorts();
    m_knownExtras = presentExtraPorts();
    m_timer.start();
}

void DeviceWatcher::poll() {
    // After a change the count goes 2, 1, 0, with a reading at both ticks.
    if (m_ticksDue > 0)
        --m_ticksDue;
    else if (m_ticksDue == 0 && presentExtraPorts() == m_knownExtras)
        return;
    Tick();
}

void DeviceWatcher::Tick() {
    const QStringList present = presentPorts();
    m_knownExtras = presentExtraPorts();
    // The new list is stored before the callbacks, so one that calls Tick again does not get the
    // same change twice.
    const QStringList known = std::exchange(m_known, present);
    if (!DeviceChanged)
        return;
    for (const QString& path : present) {
        if (!known.contains(path))
            DeviceChanged(true, path);
    }
    for (const QString& path : known) {
        if (!present.contains(path))
            DeviceChanged(false, path);
    }
}

} // namespace tally
