/*
 * Connects the main window's call list and the pager transmitter to the events that change them.
 * Device changes from the watcher and the transmitter's own reports both end in
 * transmitterConnectionChanged, which updates the window's flag, the status bar and an open
 * options dialog. findTransmitter has to run once to set this going, since it registers the
 * callback and starts the watcher.
 */
#include "shell/DirectorCallsPanel.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "pager/DirectorPager.h"
#include "platform/Error.h"
#include "shell/MainWindow.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellServices.h"

#include <QTreeWidget>

namespace tally {

void ResumeDirectorCalls(MainWindowDirectorCalls& list, DirectorPager& pager) {
    const qsizetype calls = list.showKeptCalls();
    const qsizetype pages = pager.ResumeKeptPages();
    // The line is left out when both counts are zero, so an ordinary start adds nothing to the
    // log.
    if (calls > 0 || pages > 0)
        WriteProgramLog(QStringLiteral("Director calls kept from the last run: ") +
                        QString::number(calls) + QStringLiteral(" shown again, ") +
                        QString::number(pages) + QStringLiteral(" page(s) sent again"));
}

DirectorCallsPanel::DirectorCallsPanel(frmMain& window)
    : m_window(window), m_calls(window.controls().lvwTDcalls) {
    connect(m_calls, &QTreeWidget::itemDoubleClicked, this,
            &DirectorCallsPanel::lvwTDcalls_DblClick);
    m_devices.DeviceChanged = [this](bool arrival, const QString& deviceName) {
        deviceChanged(arrival, deviceName);
    };
}

void DirectorCallsPanel::lvwTDcalls_DblClick() {
    // currentItem may be null even when the list has rows, so both are tested before the item is
    // used.
    if (m_calls->topLevelItemCount() == 0 || !m_calls->currentItem())
        return;
    SetListItemStyle(m_calls->currentItem(), Qt::black, false);
}

void DirectorCallsPanel::findTransmitter() {
    PagerTransmitter& transmitter = *m_window.services().pagerTransmitter;
    // Registered before init, so a change reported during the first search is not lost.
    transmitter.onConnectionChanged(
        [this](bool connected) { transmitterConnectionChanged(connected); });
    m_window.foundTransmitter = transmitter.init();
    ShowPagerConnected(m_window.foundTransmitter);
    // From here on every device that comes or goes has the transmitter looked for again.
    m_devices.start();
}

void DirectorCallsPanel::transmitterConnectionChanged(bool connected) {
    m_window.foundTransmitter = connected;
    ShowPagerConnected(connected);
    // The general options service is called only while that dialog is loaded.
    if (IsFormLoaded(QStringLiteral("frmOptionsGeneral")))
        m_window.services().generalOptions->setTransmitterIsConnected(connected);
}

void DirectorCallsPanel::deviceChanged(bool arrival, const QString& deviceName) {
    try {
        const ShellServices& services = m_window.services();
        const bool found = services.pagerTransmitter->deviceChanged(arrival, deviceName);
        m_window.foundTransmitter = found;
        // An arrival only ever reports the transmitter found, a removal only it gone.
        if (found == arrival)
            transmitterConnectionChanged(found);
    } catch (const TmError& error) {
        // The watcher calls this from a timer, with no caller to handle a TmError, so it is logged
        // here and polling goes on.
        WriteErrorLog((arrival ? QStringLiteral("SysInfo_DeviceArrival error; ErrNr=")
                               : QStringLiteral("SysInfo_DeviceRemoveComplete error; ErrNr=")) +
                      QString::number(error.number()) + QStringLiteral("; ErrDesc=") +
                      error.description());
    }
}

} // namespace tally
