#pragma once

#include "session/ReadPassServices.h"

#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tally {

// What the records of one read pass collect for the work at its end. Made at the start of the
// pass and dropped at its end. A record adds to it only after its transaction has committed
// (RecordOutcome::afterCommit), so a record rolled back leaves nothing here.
struct ReadPassState {
    // What the records of app-published sections collected for the app server.
    PassAppItems AppItems;
    // The keys of the records' copies kept on the disk until the end of the pass queues them.
    QList<qint64> KeptAppItems;
    // The boards that got a result, each once, in the order first met.
    QList<int16_t> PassChangedBoards;
    // A director call queued pager messages: the end of the pass starts the sending.
    bool PagerMessagesQueued = false;
    // A result was stored: the monitor grids are refreshed.
    bool ResultsChanged = false;
    // A player number was stored: the player-names view is refreshed.
    bool PlayerNamesChanged = false;
    // An item was collected for the app server.
    bool AppUploadDue = false;
    // The session status of the last log-on or log-off record whose table the main window
    // lists: true when the session has finished. Empty when there was none; the pass then
    // leaves its caller's value as it was.
    std::optional<bool> SessionFinished;

    void addChangedBoard(int16_t board) {
        if (!PassChangedBoards.contains(board))
            PassChangedBoards.append(board);
    }
};

} // namespace tally
