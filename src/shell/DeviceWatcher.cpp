#include "shell/DeviceWatcher.h"

#include "link/DeviceLister.h"

namespace tally {

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DeviceWatcher::Tick);
}

QStringList DeviceWatcher::presentPorts() {
    QStringList paths;
    for (const SerialDevice& device : PresentSerialDevices())
        paths << device.path;
    return paths;
}

void DeviceWatcher::start() {
    m_known = presentPorts();
    m_timer.start();
}

void DeviceWatcher::Tick() {
    const QStringList present = presentPorts();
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
