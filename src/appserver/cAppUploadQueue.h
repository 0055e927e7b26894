#pragma once

// The uploads to the app server still to be made for the open session database: five queues
// (players, scores, hand records, board analysis, director calls) of entries, each an item
// list with the GUID of its app session. InitiateProcess opens one connection and sends each
// queue's entries oldest first; an entry leaves its queue once the server accepted it, and a
// refused one stays at the head, holding back only the entries behind it in its own queue.
// With a store, every entry is on the disk from its adding until the server confirmed it, and
// the entries a closed, crashed or killed program left are taken up again when the queue of
// that session is made anew; without one they live as long as the object.

#include "appserver/AppServerConnection.h"
#include "appserver/AppUploadStore.h"
#include "common/AppWire.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tally {

class AppSessionUpload;
class BoardResultsUpload;
class basAppServerCommunicator;

class cAppUploadQueue {
public:
    enum Queue { Players, Scores, HandRecords, BoardAnalysis, TdCalls, QueueCount };

    // `deals` sends hand records and analyses, `results` board results; `connect` opens the
    // connection of each InitiateProcess; `store` keeps the entries, and those it holds are
    // queued at once, oldest first.
    cAppUploadQueue(basAppServerCommunicator& communicator, AppSessionUpload& deals,
                    BoardResultsUpload& results, AppConnector connect,
                    std::optional<AppUploadStore> store = std::nullopt);

    bool QueuePending() const;
    void AddPlayerCollectionToQueue(const AppItemList& players, const QString& sessionGuid);
    // ReceivedData IDs of the session's results.
    void AddScoreCollectionToQueue(const QStringList& resultIds, const QString& sessionGuid);
    struct ScoreCollection {
        QStringList resultIds;
        QString sessionGuid;
    };
    // One entry each, kept by the store in one transaction with the result mark raised to the
    // highest of the IDs and `resultMark`.
    void AddScoreCollectionsToQueue(const std::vector<ScoreCollection>& collections,
                                    qint64 resultMark = 0);
    // Runs `adds`, whose Add...ToQueue calls then make their entries in one store transaction
    // at its end, which also gives up the collected records `collectedDone` the entries were
    // made of. When `adds` raises, nothing is queued and the error reaches the caller.
    void AddInOneStep(const std::function<void()>& adds, const QList<qint64>& collectedDone);
    // What a read pass collected of one record, kept by the store until the pass queues it;
    // nothing without a store or when it could not be kept (an error-log line). Kept ahead of
    // the record's commit, it awaits `ConfirmCollected`.
    std::optional<qint64> KeepCollected(const QByteArray& items, bool awaitsCommit = false);
    void ConfirmCollected(qint64 id);
    void DropCollected(qint64 id);
    // The collected records no pass queued (a pass that never reached its end); empty without
    // a store or when they cannot be read (an error-log line).
    std::vector<StoredCollected> Collected();
    // The store's result mark: nothing without a store, or while it has none yet.
    std::optional<qint64> ResultMark();
    // Brings the store's mark down to `highestResultId` when it lies above it; the mark as it
    // then stands, nothing without a store or while it has none.
    std::optional<qint64> LowerResultMark(qint64 highestResultId);
    // Sets the store's result mark unless it has one; the mark as it then stands, nothing
    // without a store.
    std::optional<qint64> StartResultMark(qint64 resultMark);
    void AddHandrecordCollectionToQueue(const AppItemList& handRecords, const QString& sessionGuid);
    void AddBoardAnalysisCollectionToQueue(const AppItemList& analyses, const QString& sessionGuid);
    void AddTDCallCollectionToQueue(const AppItemList& calls, const QString& sessionGuid);

    // Works off the queues; with `showStatus` the result, deal and analysis uploads report in
    // the status window. A failed connection touches no queue. Errors while building a list
    // reach the caller and leave the entry at the head.
    // While a call waits for the server the program's events go on: a call made meanwhile
    // leaves the entries to the run under way, which goes over the queues once more at its end.
    void InitiateProcess(bool showStatus);
    bool running() const { return m_running; }
    // Ends a run under way after its current send (the session is closing); what is left stays
    // in the store.
    void stop() { m_stopped = true; }

private:
    // One entry of any queue: the result IDs for the scores, the items for the others.
    struct Collection {
        Queue queue = Players;
        QString sessionGuid;
        AppItemList items;
        QStringList resultIds;
    };
    // One entry each, kept by the store in one transaction that raises the result mark to the
    // highest of `resultMark` and the results' IDs (untouched when neither is there), and gives
    // up the collected records `collectedDone` the entries were made of.
    void AddCollectionsToQueue(const std::vector<Collection>& collections,
                               std::optional<qint64> resultMark = std::nullopt,
                               const QList<qint64>& collectedDone = {});
    template <typename Items> struct Entry {
        QString guid;
        Items items;
        qint64 storeId = 0; // 0: not in the store
    };
    // One entry: into the step under way (AddInOneStep), else queued and kept at once.
    void add(Collection collection);
    void load();
    // The store file deleted or replaced while the program ran: made again, with every entry
    // still queued in memory, so that a kill from then on loses none.
    void checkStore();
    void workOnce(bool showStatus);
    void forget(qint64 storeId);
    // The stored entry is gone from the store: its send was confirmed through another queue.
    bool confirmedElsewhere(qint64 storeId);
    // What one send gave: whether the entry is done, the log line's success and count.
    struct Sent {
        bool success = false;
        int count = 0;
        bool done = false;
    };
    template <typename Items, typename Send>
    void work(std::deque<Entry<Items>>& queue, Queue which, const QString& logText, Send send);

    basAppServerCommunicator& m_communicator;
    AppSessionUpload& m_deals;
    BoardResultsUpload& m_results;
    AppConnector m_connect;

    std::deque<Entry<AppItemList>> m_players;
    std::deque<Entry<QStringList>> m_scores;
    std::deque<Entry<AppItemList>> m_handRecords;
    std::deque<Entry<AppItemList>> m_boardAnalysis;
    std::deque<Entry<AppItemList>> m_tdCalls;
    // Tries of each queue's head entry since that queue's last success.
    std::array<int16_t, QueueCount> m_attempts{};
    std::optional<AppUploadStore> m_store;
    // The entries of an AddInOneStep under way.
    std::optional<std::vector<Collection>> m_step;
    bool m_running = false;
    bool m_again = false;
    bool m_stopped = false;
};

} // namespace tally
