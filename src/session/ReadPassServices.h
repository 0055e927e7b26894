#pragma once

// What the read pass asks of the windows and of the app-server publication at the end of a
// pass. The main window and the app upload queue install their implementations when they are
// built; until then nothing is refreshed and nothing is queued.

#include "platform/Installable.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tally {

// The main window's views that follow a pass.
class ReadPassViews : public Installable<ReadPassViews> {
public:
    virtual ~ReadPassViews() = default;
    // FormatMonitorGrids on the main window's monitor grids.
    virtual void formatMonitorGrids() = 0;
    // The monitor grids after a pass that stored results: only what the pass stored counted in.
    virtual void updateMonitorGrids() { formatMonitorGrids(); }
    // The players grid after a pass that stored a player number typed at a table.
    virtual void refreshPlayerNamesView() = 0;
    // The suspicious-contract check of one board.
    virtual void checkSuspiciousContracts(int16_t board) = 0;
    // The result list and matrix after the checks.
    virtual void refreshResultDisplays() = 0;

    static ReadPassViews& fallback();
};

// Where the results stored for an app session go to be sent to the app server: the shell
// installs the app publication, which keeps them for its upload queue.
class AppScoreForwarder : public Installable<AppScoreForwarder> {
public:
    virtual ~AppScoreForwarder() = default;
    // The ReceivedData IDs of the results of one app session, in the order stored.
    virtual void addScoreCollectionToQueue(const QStringList& resultIds,
                                           const QString& sessionGuid) = 0;
    // Starts sending what is queued; with `showStatus` in a status window.
    virtual void initiateProcess(bool showStatus) = 0;

    static AppScoreForwarder& fallback();
};

} // namespace tally
