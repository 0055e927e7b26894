#pragma once

#include "shell/DeviceWatcher.h"

#include <QObject>

class QTreeWidget;

namespace tally {

class DirectorPager;
class frmMain;
class MainWindowDirectorCalls;

// The open session's director calls that this copy kept from an earlier run are shown again,
// and their pages not yet sent go out; a program-log line says how many.
void ResumeDirectorCalls(MainWindowDirectorCalls& list, DirectorPager& pager);

// The director-call list of the main window, and the pager transmitter looked for again
// whenever a device comes or goes.
class DirectorCallsPanel final : public QObject {
public:
    explicit DirectorCallsPanel(frmMain& window);

    DeviceWatcher& devices() { return m_devices; }

    // Marks the selected call as seen: normal weight, black.
    void lvwTDcalls_DblClick();
    // Looks for the transmitter for the first time and follows it from then on: through the
    // device events, and through what the pager finds by itself.
    void findTransmitter();
    // Looks for the transmitter again; the status bar and the general options dialog follow.
    void deviceChanged(bool arrival, const QString& deviceName);
    // The transmitter answers or not: the status bar and the general options dialog follow.
    void transmitterConnectionChanged(bool connected);

private:
    frmMain& m_window;
    QTreeWidget* m_calls;
    DeviceWatcher m_devices;
};

} // namespace tally
