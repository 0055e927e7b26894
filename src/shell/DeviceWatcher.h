#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tally {

// Device arrival and removal, seen as changes of the list of serial ports present (the
// system's and the extra ports whose device file is there): the list is read again on every
// tick and compared with the last one. A port that appeared is an arrival, one that went away
// a removal, each with the port's device path.
class DeviceWatcher final : public QObject {
public:
    static constexpr int kIntervalMs = 2000;

    explicit DeviceWatcher(QObject* parent = nullptr);

    std::function<void(bool arrival, const QString& deviceName)> DeviceChanged;

    // Takes the present list as the starting point and starts the timer.
    void start();
    void stop() { m_timer.stop(); }
    // The timer's handler.
    void Tick();

private:
    static QStringList presentPorts();

    QStringList m_known;
    QTimer m_timer;
};

} // namespace tally
