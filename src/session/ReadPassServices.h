#pragma once

// What the read pass asks of the windows and of the app-server publication at the end of a
// pass. The main window and the app upload queue install their implementations when they are
// built; until then nothing is refreshed and nothing is queued.

#include "common/AppWire.h"
#include "platform/Installable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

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

// What a read pass collects for the app server from the records of app-published sections.
struct PassAppItems {
    // Player items, each carrying the GUID of its section's session.
    AppItemList PassPlayers;
    // The results: the ReceivedData.ID, ";" and the session GUID.
    QStringList PassScores;
    // The deals entered at tables, and the boards analysed for them: the section ID, ";" and
    // the board.
    QStringList PassHandRecords;
    QStringList PassBoardAnalyses;
    // Director-call items.
    AppItemList PassDirectorCalls;

    bool isEmpty() const {
        return PassPlayers.isEmpty() && PassScores.isEmpty() && PassHandRecords.isEmpty() &&
               PassBoardAnalyses.isEmpty() && PassDirectorCalls.isEmpty();
    }
    void append(const PassAppItems& other) {
        PassPlayers += other.PassPlayers;
        PassScores += other.PassScores;
        PassHandRecords += other.PassHandRecords;
        PassBoardAnalyses += other.PassBoardAnalyses;
        PassDirectorCalls += other.PassDirectorCalls;
    }
};

// Where what the tables enter for an app session goes to be sent to the app server: the shell
// installs the app publication, which keeps it in the open session's upload queue.
class AppItemForwarder : public Installable<AppItemForwarder> {
public:
    // Whether the record the items were taken of is stored when they are kept.
    enum class RecordCommit { Done, Awaited };

    virtual ~AppItemForwarder() = default;
    // Keeps one record's players, deals and director calls on the disk, so that a pass that
    // never reaches its end (a kill, a power cut) still sends them when the session is opened
    // again. Kept ahead of the record's commit, they await `confirmCollected` after it: items
    // whose record was never stored are dropped at the next open, for the record, still queued
    // in the base station, brings items of its own when it is read again (a director call with
    // the time of that read). The key to confirm or drop them by; nothing when nothing could
    // be kept (they then go from memory at the end of the pass).
    virtual std::optional<qint64> keepCollected(const PassAppItems& items, RecordCommit commit) = 0;
    virtual void confirmCollected(qint64 key) = 0;
    virtual void dropCollected(qint64 key) = 0;
    // The end of a pass: everything it collected, queued for every app session of the open
    // file, and the kept records' copies given up in the same step.
    virtual void queuePassItems(const PassAppItems& items, const QList<qint64>& kept) = 0;
    // The ReceivedData IDs of the results of one app session, in the order stored (a
    // correction).
    virtual void addScoreCollectionToQueue(const QStringList& resultIds,
                                           const QString& sessionGuid) = 0;
    // Starts sending what is queued; with `showStatus` in a status window.
    virtual void initiateProcess(bool showStatus) = 0;

    static AppItemForwarder& fallback();
};

} // namespace tally
