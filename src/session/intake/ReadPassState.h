#pragma once

#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tally {

// What the records of one read pass collect for the work at its end. Made at the start of the
// pass and dropped at its end. A record adds to it only after its transaction has committed
// (RecordOutcome::afterCommit), so a record rolled back leaves nothing here.
// A director call for the app server: the texts of its four slots.
struct DirectorCallItem {
    QString section;
    QString round;
    QString table;
    QString time;
    bool operator==(const DirectorCallItem&) const = default;
};

// A player for the app server: the texts of its slots, and the session it belongs to.
struct PlayerItem {
    QString section;
    QString pairNumber;
    QString pairDirection; // "NS", "EW", "-" in a one-winner section, empty without a pair
    QString seat;          // "1" North or East, "2" South or West
    QString name;
    QString number;
    QString SessionGUID;
    bool operator==(const PlayerItem&) const = default;
};

struct ReadPassState {
    // The players entered at tables of app-published sections.
    QList<PlayerItem> PassPlayers;
    // The results for the app server: the ReceivedData.ID, ";" and the session GUID.
    QStringList PassScores;
    // The boards that got a result, each once, in the order first met.
    QList<int16_t> PassChangedBoards;
    // The director calls of app-published sections.
    QList<DirectorCallItem> PassDirectorCalls;
    // The deals entered at tables of app-published sections, and the boards analysed for them:
    // the section ID, ";" and the board.
    QStringList PassHandRecords;
    QStringList PassBoardAnalyses;
    // A director call queued pager messages: the end of the pass starts the sending.
    bool PagerMessagesQueued = false;
    // A result was stored: the monitor grids are refreshed.
    bool ResultsChanged = false;
    // A result was stored: the results stamp is renewed.
    bool StampDue = false;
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
