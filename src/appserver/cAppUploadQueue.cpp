/*
 * Holds uploads for the app server in five first-in, first-out queues and sends them from the
 * front. New uploads end in AddCollectionsToQueue, which writes them to the store file before it
 * fills the queues in memory; the constructor reads back what an earlier run left there.
 * InitiateProcess connects and works through the queues in turn, and an entry leaves once the
 * server accepted it or nothing is left to send. The store is optional: without it, or when
 * writing fails, the queues in memory still carry the uploads while the program runs.
 */
#include "appserver/cAppUploadQueue.h"

#include "appserver/AppItemCollections.h"
#include "appserver/BoardResultItems.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/basAppServerCommunicator.h"
#include "common/KeptFilesNotice.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <limits>

namespace tally {

namespace {

const QString kWhere = QStringLiteral("cAppUploadQueue");

// The two toJson overloads and the two fromJson overloads below are pairs: what
// AddCollectionsToQueue writes as a compact array, load reads back after a restart. A change of
// format on one side makes entries already stored unreadable.
QByteArray toJson(const AppItemList& items) {
    QJsonArray array;
    for (const AppItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray toJson(const QStringList& ids) {
    return QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
}

// Throws rather than returning an empty array, since an empty result would turn a damaged entry
// into a valid one with nothing in it.
QJsonArray arrayOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("the stored list is not a JSON array"));
    return document.array();
}

// Appends as it goes, so a bad value in third place leaves the first two in the list when it
// throws. The caller must discard the list then, as load does with its local entry.
void fromJson(const QByteArray& json, AppItemList& items) {
    for (const QJsonValue& value : arrayOf(json)) {
        if (!value.isObject())
            throw TmError(ErrorNumber::InvalidArgument,
                          QStringLiteral("the stored list holds something that is not an item"));
        items << AppItem::fromJson(value.toObject());
    }
}

void fromJson(const QByteArray& json, QStringList& ids) {
    for (const QJsonValue& value : arrayOf(json)) {
        // QJsonValue::toString gives an empty text for a value that is not a string, so without
        // this check a number in the list would become an empty ID.
        if (!value.isString())
            throw TmError(ErrorNumber::InvalidArgument,
                          QStringLiteral("the stored list holds an ID that is not a text"));
        ids << value.toString();
    }
}

void logStoreError(const QString& what, const TmError& error) {
    WriteErrorLog(ErrorLogText(kWhere + QStringLiteral(" store: ") + what, error));
}

// An entry that the store could not keep waits in memory only.
void noteNotKept(const AppUploadStore& store, const QString& what, const TmError& error) {
    logStoreError(what, error);
    NoteKeptFilesFailing(KeptFiles::UploadStore, store.path(), error.description());
}

} // namespace

cAppUploadQueue::cAppUploadQueue(basAppServerCommunicator& communicator, AppSessionUpload& deals,
                                 BoardResultsUpload& results, AppConnector connect,
                                 std::optional<AppUploadStore> store)
    : m_communicator(communicator), m_deals(deals), m_results(results),
      m_connect(std::move(connect)), m_store(std::move(store)) {
    // Uploads left from an earlier run enter the queues before new ones can be added, so within a
    // queue they are sent first.
    load();
}

void cAppUploadQueue::load() {
    if (!m_store)
        return;
    std::vector<StoredUpload> stored;
    try {
        // A damaged row holds back none of the others; it stays in the store for a look by hand.
        stored = m_store->pending([](qint64 id, const TmError& error) {
            logStoreError(QStringLiteral("entry ID=%1 cannot be read").arg(id), error);
        });
    } catch (const TmError& error) {
        // The queue then starts empty, but still accepts and sends new uploads.
        logStoreError(QStringLiteral("reading the waiting uploads"), error);
        return;
    }
    // Builds an entry of the type the queue holds, which also picks the fromJson overload: IDs for
    // the scores, items for the other queues. The entry is pushed last, so a throw while reading
    // leaves the queue as it was.
    const auto take = [](auto& queue, const StoredUpload& entry) {
        typename std::remove_reference_t<decltype(queue)>::value_type loaded;
        loaded.guid = entry.sessionGuid;
        loaded.storeId = entry.id;
        fromJson(entry.items, loaded.items);
        queue.push_back(std::move(loaded));
    };
    for (const StoredUpload& entry : stored) {
        try {
            switch (entry.queue) {
            case Players:
                take(m_players, entry);
                break;
            case Scores:
                take(m_scores, entry);
                break;
            case HandRecords:
                take(m_handRecords, entry);
                break;
            case BoardAnalysis:
                take(m_boardAnalysis, entry);
                break;
            case TdCalls:
                take(m_tdCalls, entry);
                break;
            default:
                // Caught just below, so an unknown queue number is logged and the loop goes on
                // with the next entry.
                throw TmError(ErrorNumber::InvalidArgument,
                              QStringLiteral("queue %1 is not a queue").arg(entry.queue));
            }
        } catch (const TmError& error) {
            // A damaged entry stays in the store, untouched, for a look by hand.
            logStoreError(QStringLiteral("entry ID=%1 cannot be read").arg(entry.id), error);
        }
    }
}

// Does nothing while the store's file is still the one that was opened. Otherwise it opens the
// file again and writes the entries in memory to it, queue by queue and front to back, and each
// takes the ID of its new row.
void cAppUploadQueue::checkStore() {
    if (!m_store || !m_store->replaced())
        return;
    try {
        m_store->reopen();
        const auto keep = [this](auto& queue, Queue which) {
            for (auto& entry : queue)
                entry.storeId = m_store->add(which, entry.guid, toJson(entry.items));
        };
        keep(m_players, Players);
        keep(m_scores, Scores);
        keep(m_handRecords, HandRecords);
        keep(m_boardAnalysis, BoardAnalysis);
        keep(m_tdCalls, TdCalls);
        // Logged although the rebuild worked. The error object is made only to give the log line
        // its text and path; it is not thrown.
        logStoreError(QStringLiteral("the store file was gone or replaced; it is made again "
                                     "with the uploads waiting in memory"),
                      TmError(ErrorNumber::FileNotFound, AppUploadStore::defaultPath()));
    } catch (const TmError& error) {
        noteNotKept(*m_store, QStringLiteral("making the store file again"), error);
    }
}

// Takes a sent entry out of the store, so that it is not loaded again at the next start. ID 0
// marks an entry that has no row, and there is nothing to remove.
void cAppUploadQueue::forget(qint64 storeId) {
    if (!m_store || storeId == 0)
        return;
    checkStore();
    try {
        m_store->remove(storeId);
    } catch (const TmError& error) {
        // The entry would be sent once more after a restart, never lost.
        logStoreError(QStringLiteral("removing the sent upload ID=%1").arg(storeId), error);
    }
}

// Takes a missing row as the sign that the upload was already sent. With no store, with ID 0 or
// after a failed lookup it answers false, so in doubt the entry is sent, possibly a second time,
// rather than dropped.
bool cAppUploadQueue::confirmedElsewhere(qint64 storeId) {
    if (!m_store || storeId == 0)
        return false;
    checkStore();
    try {
        return !m_store->holds(storeId);
    } catch (const TmError& error) {
        logStoreError(QStringLiteral("looking up the upload ID=%1").arg(storeId), error);
        return false;
    }
}

// Looks at memory only. An entry being sent still counts, because it is popped after the answer,
// while collections that AddInOneStep is still gathering do not count yet.
bool cAppUploadQueue::QueuePending() const {
    return !m_players.empty() || !m_scores.empty() || !m_handRecords.empty() ||
           !m_boardAnalysis.empty() || !m_tdCalls.empty();
}

void cAppUploadQueue::AddPlayerCollectionToQueue(const AppItemList& players,
                                                 const QString& sessionGuid) {
    add({Players, sessionGuid, players, {}});
}

// Queues only the IDs of the results. The rows are looked up at sending, which is why they can be
// gone by then.
void cAppUploadQueue::AddScoreCollectionToQueue(const QStringList& resultIds,
                                                const QString& sessionGuid) {
    add({Scores, sessionGuid, {}, resultIds});
}

// Goes straight to AddCollectionsToQueue and not through add, so these entries are written at once
// even while AddInOneStep is gathering others.
void cAppUploadQueue::AddScoreCollectionsToQueue(const std::vector<ScoreCollection>& collections,
                                                 qint64 resultMark) {
    std::vector<Collection> entries;
    for (const ScoreCollection& collection : collections)
        entries.push_back({Scores, collection.sessionGuid, {}, collection.resultIds});
    // The mark moves even with no entry: the results below it were looked at.
    AddCollectionsToQueue(entries, resultMark);
}

void cAppUploadQueue::AddCollectionsToQueue(const std::vector<Collection>& collections,
                                            std::optional<qint64> resultMark,
                                            const QList<qint64>& collectedDone) {
    // A mark alone, or finished collected items alone, must still reach the store, so the call
    // ends early only when all three are missing.
    if (collections.empty() && collectedDone.isEmpty() && !resultMark)
        return;
    std::vector<AppUploadStore::NewEntry> entries;
    for (const Collection& collection : collections) {
        if (collection.queue == Scores) {
            // Raises the mark to the highest ID queued and never lowers it: IDs 12 and 15 with no
            // mark give 15, but with a mark of 20 it stays 20. An ID that is not a number counts
            // as 0.
            for (const QString& id : collection.resultIds)
                resultMark = std::max(resultMark.value_or(0), id.toLongLong());
            entries.push_back({Scores, collection.sessionGuid, toJson(collection.resultIds)});
        } else {
            entries.push_back({collection.queue, collection.sessionGuid, toJson(collection.items)});
        }
    }
    // ID 0 means not stored. If addAll throws, the assignment does not happen and the zeros stay,
    // so forget and confirmedElsewhere later leave the store alone for these entries.
    std::vector<qint64> storeIds(collections.size(), 0);
    // Must come before the new entries are in memory: a rebuild of the store writes whatever the
    // queues hold, and addAll would then store the new entries a second time.
    checkStore();
    if (m_store) {
        try {
            // Entries, mark and finished collected items go to the store in a single call. The IDs
            // come back in the order of the collections, which the loop below relies on when it
            // pairs them by index.
            storeIds = m_store->addAll(entries, resultMark, collectedDone);
            NoteKeptFilesWritten(KeptFiles::UploadStore);
        } catch (const TmError& error) {
            // Still sent from memory while the program runs.
            noteNotKept(*m_store, QStringLiteral("keeping the uploads"), error);
        }
    }
    for (size_t i = 0; i < collections.size(); ++i) {
        const Collection& collection = collections[i];
        switch (collection.queue) {
        case Scores:
            m_scores.push_back({collection.sessionGuid, collection.resultIds, storeIds[i]});
            break;
        case Players:
            m_players.push_back({collection.sessionGuid, collection.items, storeIds[i]});
            break;
        case HandRecords:
            m_handRecords.push_back({collection.sessionGuid, collection.items, storeIds[i]});
            break;
        case BoardAnalysis:
            m_boardAnalysis.push_back({collection.sessionGuid, collection.items, storeIds[i]});
            break;
        case TdCalls:
            m_tdCalls.push_back({collection.sessionGuid, collection.items, storeIds[i]});
            break;
        default:
            break;
        }
    }
}

// While m_step holds a list, the collection is only gathered there; otherwise it is stored and
// queued at once as a list of one.
void cAppUploadQueue::add(Collection collection) {
    if (m_step)
        m_step->push_back(std::move(collection));
    else
        AddCollectionsToQueue({std::move(collection)});
}

// Runs the adds while gathering their collections, then hands them to the store together with the
// IDs of the collected items they replace. The calls must not be nested, because an inner one
// would start the list afresh and end the gathering for the outer one.
void cAppUploadQueue::AddInOneStep(const std::function<void()>& adds,
                                   const QList<qint64>& collectedDone) {
    m_step.emplace();
    try {
        adds();
    } catch (...) {
        // Ends the gathering and drops what was gathered, so nothing of a failed step is queued.
        // Left set, the list would go on swallowing later adds.
        m_step.reset();
        throw;
    }
    const std::vector<Collection> collections = std::move(*m_step);
    m_step.reset();
    AddCollectionsToQueue(collections, std::nullopt, collectedDone);
}

// No value means that nothing was kept, either for want of a store or because the write failed, so
// there is no ID to confirm or drop later.
std::optional<qint64> cAppUploadQueue::KeepCollected(const QByteArray& items, bool awaitsCommit) {
    if (!m_store)
        return std::nullopt;
    checkStore();
    try {
        const qint64 id = m_store->keepCollected(items, awaitsCommit);
        NoteKeptFilesWritten(KeptFiles::UploadStore);
        return id;
    } catch (const TmError& error) {
        // Still queued from memory at the end of the pass.
        noteNotKept(*m_store, QStringLiteral("keeping a record's items"), error);
        return std::nullopt;
    }
}

void cAppUploadQueue::ConfirmCollected(qint64 id) {
    if (!m_store)
        return;
    try {
        m_store->confirmCollected(id);
    } catch (const TmError& error) {
        // The pass still queues them from memory at its end; only a kill before that, once the
        // record's pending marker has moved on, loses them.
        logStoreError(QStringLiteral("confirming a record's items ID=%1").arg(id), error);
    }
}

void cAppUploadQueue::DropCollected(qint64 id) {
    if (!m_store)
        return;
    try {
        m_store->dropCollected(id);
    } catch (const TmError& error) {
        // Sent at the next open though its record was not stored: the items of a record that
        // stays queued in the base station, and comes again.
        logStoreError(QStringLiteral("dropping a record's items ID=%1").arg(id), error);
    }
}

// An empty list can mean no store, nothing collected or a failed read; only the failed read leaves
// a line in the error log.
std::vector<StoredCollected> cAppUploadQueue::Collected() {
    if (!m_store)
        return {};
    try {
        return m_store->collected();
    } catch (const TmError& error) {
        logStoreError(QStringLiteral("reading the collected items"), error);
        return {};
    }
}

// This and the two other mark methods catch nothing, so an error thrown by the store reaches the
// caller.
std::optional<qint64> cAppUploadQueue::ResultMark() {
    return m_store ? m_store->resultMark() : std::nullopt;
}

std::optional<qint64> cAppUploadQueue::LowerResultMark(qint64 highestResultId) {
    if (!m_store)
        return std::nullopt;
    checkStore();
    m_store->lowerResultMark(highestResultId);
    // Reads the mark back, so the caller gets what the store now holds and not simply the number
    // passed in.
    return m_store->resultMark();
}

std::optional<qint64> cAppUploadQueue::StartResultMark(qint64 resultMark) {
    if (!m_store)
        return std::nullopt;
    checkStore();
    return m_store->startResultMark(resultMark);
}

void cAppUploadQueue::AddHandrecordCollectionToQueue(const AppItemList& handRecords,
                                                     const QString& sessionGuid) {
    add({HandRecords, sessionGuid, handRecords, {}});
}

void cAppUploadQueue::AddBoardAnalysisCollectionToQueue(const AppItemList& analyses,
                                                        const QString& sessionGuid) {
    add({BoardAnalysis, sessionGuid, analyses, {}});
}

void cAppUploadQueue::AddTDCallCollectionToQueue(const AppItemList& calls,
                                                 const QString& sessionGuid) {
    add({TdCalls, sessionGuid, calls, {}});
}

// Sends one queue from the front until it is done, stopped or held up by a failure. The attempt
// counter lives across calls: a head entry that fails in two passes and succeeds in the third is
// logged with attempt=3, and the next entry starts at 1.
template <typename Items, typename Send>
void cAppUploadQueue::work(std::deque<Entry<Items>>& queue, Queue which, const QString& logText,
                           Send send) {
    int16_t& attempts = m_attempts[which];
    // Fixed at the start, so entries that arrive during a send wait for a later pass and the log's
    // position stays consistent. A skipped entry uses up its number: if the first of three was
    // confirmed elsewhere, the next one logs 2/3.
    const size_t n = queue.size();
    for (size_t i = 1; i <= n && !m_stopped; ++i) {
        // The reference stays valid while send lets events run, because adding at the end of a
        // deque does not move its elements. Popping would break it, which is one reason why passes
        // must not overlap.
        const Entry<Items>& head = queue.front();
        if (confirmedElsewhere(head.storeId)) {
            // Another queue on this store (the one of the session before it was closed and
            // opened again) sent it, and the server confirmed it: it is not sent twice.
            queue.pop_front();
            continue;
        }
        // A head entry refused for ever keeps its counter at the top instead of overflowing.
        if (attempts < std::numeric_limits<int16_t>::max())
            ++attempts;
        const Sent sent = send(head);
        WriteAppLog(logText.arg(head.guid, QString::number(sent.count), QString::number(i),
                                QString::number(n), QString::number(attempts),
                                BoolText(sent.success)));
        // The entry stays at the front with its counter, so the order is kept and the next pass
        // tries it first. Only this queue is held up; workOnce goes on to the next.
        if (!sent.success && !sent.done)
            return;
        attempts = 0;
        forget(queue.front().storeId);
        queue.pop_front();
    }
}

// Sending lets the program's events go on, so a timer or a new upload can call this again in the
// middle of a pass. Such a call only asks for another pass; several of them merge into one, which
// runs with the showStatus of the outer call.
void cAppUploadQueue::InitiateProcess(bool showStatus) {
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    // Clears the flag on an exception too. If it stayed set, every later call would return at once
    // and nothing more would be sent.
    struct Release {
        bool& running;
        ~Release() { running = false; }
    } release{m_running};
    do {
        // Cleared before the pass, not after it, so that a request made during the pass is still
        // seen by the loop condition.
        m_again = false;
        workOnce(showStatus);
    } while (m_again && !m_stopped);
}

void cAppUploadQueue::workOnce(bool showStatus) {
    // Without a connection no entry is tried, so the attempt counters do not rise.
    if (m_stopped || !m_connect())
        return;
    work(m_players, Players,
         QStringLiteral("Players uploaded; GUID=%1; colplayers.count=%2; queue=%3/%4; "
                        "attempt=%5; success=%6"),
         [this](const Entry<AppItemList>& entry) {
             const bool success =
                 m_communicator
                     .InitializeSession(GetClubNumber(), GetAppPassword(), entry.guid, nullptr,
                                        &entry.items, nullptr, nullptr, nullptr)
                     .accepted;
             return Sent{success, int(entry.items.size()), success};
         });
    work(m_scores, Scores,
         QStringLiteral("Board results uploaded; GUID=%1; colboardresults.count=%2; "
                        "queue=%3/%4; attempt=%5; success=%6"),
         [this, showStatus](const Entry<QStringList>& entry) {
             // If 5 rows were counted and refused, the result is {false, 5, false} and the entry
             // stays for another try; with a count of 0 it is done and leaves the queue.
             int count = 0;
             const bool success =
                 m_results.UploadBoardResults(false, showStatus, entry.guid, entry.items, count);
             // Rows that are all gone (erased meanwhile) leave nothing to send: the entry is
             // done rather than blocking the results behind it for the session's life.
             return Sent{success, count, success || count == 0};
         });
    work(m_handRecords, HandRecords,
         QStringLiteral("Hand records uploaded; GUID=%1; colhandrecord.count=%2; queue=%3/%4; "
                        "attempt=%5; success=%6"),
         [this, showStatus](const Entry<AppItemList>& entry) {
             // The upload works on a copy, so the queued entry is unchanged if it has to be sent
             // again.
             std::optional<AppItemList> items = entry.items;
             int count = 0;
             const bool success =
                 m_deals.UploadHandRecords(false, showStatus, entry.guid, items, count);
             return Sent{success, count, success};
         });
    work(m_boardAnalysis, BoardAnalysis,
         QStringLiteral("Board analysis uploaded; GUID=%1; colboardanalysis.count=%2; "
                        "queue=%3/%4; attempt=%5; success=%6"),
         [this, showStatus](const Entry<AppItemList>& entry) {
             // Made of the analyses as they stand when sent: a board whose deal was entered
             // anew since then must not show the analysis of the deal before.
             std::optional<AppItemList> items = CurrentBoardAnalyses(entry.guid, entry.items);
             // None of the queued analyses is current any more: the entry leaves the queue unsent
             // and is logged with count 0 and no success. An entry that was queued empty does not
             // match and goes to the upload.
             if (items->isEmpty() && !entry.items.isEmpty())
                 return Sent{false, 0, true};
             int count = 0;
             const bool success =
                 m_deals.UploadBoardAnalysis(false, showStatus, entry.guid, items, count);
             return Sent{success, count, success};
         });
    work(m_tdCalls, TdCalls,
         QStringLiteral("TD call sent; GUID=%1; TDcalls.count=%2; queue=%3/%4; attempt=%5; "
                        "success=%6"),
         [this](const Entry<AppItemList>& entry) {
             const bool success = m_communicator.UpdateTDCall(GetClubNumber(), GetAppPassword(),
                                                              entry.guid, entry.items);
             return Sent{success, int(entry.items.size()), success};
         });
}

} // namespace tally
