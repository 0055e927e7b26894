#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tally {

// Device arrival and removal, seen as changes of the list of serial ports present (the
// system's and the extra ports whose device file is there), compared with the last list read.
// A port that appeared is an arrival, one that went away a removal, each with the port's device
// path. Reading the system's ports is costly, so the timer reads them only after the device
// folder changed (and at the tick after, for a device still being set up); the extra ports'
// files are looked at on every tick.
class DeviceWatcher final : public QObject {
public:
    static constexpr int kIntervalMs = 2000;

    explicit DeviceWatcher(QObject* parent = nullptr,
                           const QString& deviceFolder = QStringLiteral("/dev"));

    std::function<void(bool arrival, const QString& deviceName)> DeviceChanged;

    // Takes the present list as the starting point and starts the timer.
    void start();
    void stop() { m_timer.stop(); }
    // Reads the list again and reports what changed.
    void Tick();
    // The timer's handler: Tick when the device folder changed since or cannot be watched, or
    // when an extra port's file came or went.
    void poll();

private:
    static QStringList presentPorts();
    static QStringList presentExtraPorts();

    QStringList m_known;
    QStringList m_knownExtras;
    QFileSystemWatcher m_folder;
    int m_ticksDue = 0; // ticks still to read the system's ports at
    QTimer m_timer;
};

} // namespace tally
