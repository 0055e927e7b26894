/*
 * Turns what a read pass collected into JSON and back, and splits it over the app sessions for the
 * upload queue. Deals and analyses travel as section and board keys, and their contents are looked
 * up only when they are queued. QueuePassItems adds the items of all sessions within one step of
 * the queue. QueueCollectedPassItems sends the copies left in the store down the same path, one by
 * one, after settling whether a copy's record was ever stored. The JSON reader refuses a malformed
 * list as a whole, so a damaged copy is never queued in part.
 */
#include "appserver/PassUploads.h"

#include "appserver/AppItemCollections.h"
#include "appserver/ProcessExternalUpdates.h"
#include "appserver/cAppUploadQueue.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "session/LiveSessionState.h"
#include "session/intake/PendingRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tally {

namespace {

// These names are the keys of the stored JSON, shared by the writer and the reader. After a
// rename, copies already on disk would read as having no such items, because a missing key counts
// as an empty list.
const QString kPlayers = QStringLiteral("Players");
const QString kHandRecords = QStringLiteral("HandRecords");
const QString kBoardAnalyses = QStringLiteral("BoardAnalyses");
const QString kDirectorCalls = QStringLiteral("DirectorCalls");

QJsonArray itemsArray(const AppItemList& items) {
    QJsonArray array;
    for (const AppItem& item : items)
        array.append(item.toJson());
    return array;
}

[[noreturn]] void refuseList(const QString& what) {
    throw TmError(ErrorNumber::InvalidArgument,
                  QStringLiteral("the collected %1 are not a list of the kind").arg(what));
}

AppItemList itemsOf(const QJsonObject& object, const QString& name, AppItemKind kind) {
    AppItemList items;
    const QJsonValue value = object.value(name);
    // A missing name is an empty list and no error. A name that is present with another type, null
    // included, is refused.
    if (value.isUndefined())
        return items;
    if (!value.isArray())
        refuseList(name);
    for (const QJsonValue item : value.toArray()) {
        if (!item.isObject())
            refuseList(name);
        const AppItem read = AppItem::fromJson(item.toObject());
        // One item of another kind refuses the whole list, for example a TdCall item under
        // "Players".
        if (read.kind() != kind)
            refuseList(name);
        items << read;
    }
    return items;
}

QStringList textsOf(const QJsonObject& object, const QString& name) {
    QStringList texts;
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        return texts;
    if (!value.isArray())
        refuseList(name);
    for (const QJsonValue text : value.toArray()) {
        // Checked before the conversion because toString() gives empty text for a value that is no
        // string, and that would pass as a key.
        if (!text.isString())
            refuseList(name);
        texts << text.toString();
    }
    return texts;
}

// "<section ID>;<board>": the section, and the board in the three characters after the ";".
struct BoardKey {
    int16_t section = 0;
    int16_t board = 0;
};

// For "3;12" the separator is at 1, so the section is "3" and the board is read from position 2:
// {3, 12}. At most three characters count for the board, so "2;105;7" gives section 2 and board
// 105.
BoardKey boardKey(const QString& text) {
    const qsizetype separator = text.indexOf(u';');
    return {int16_t(text.left(separator).toInt()), int16_t(text.mid(separator + 1, 3).toInt())};
}

// The deals (or analyses) of the keys whose section belongs to the session, one entry each.
template <typename Add>
void addBoards(const QStringList& keys, const QString& guid,
               AppItemList (*collection)(const QString&, int16_t, int16_t), Add add) {
    for (const QString& text : keys) {
        const BoardKey key = boardKey(text);
        // The key itself names no session; its section's entry in SectionTable does. A key of
        // another session is passed over here and matches when the caller's loop reaches that
        // session.
        if (RunningSession.SectionTable[key.section].GUID != guid)
            continue;
        const AppItemList items = collection(guid, key.section, key.board);
        // A board for which the collection finds nothing makes no queue entry.
        if (!items.isEmpty())
            add(items, guid);
    }
}

} // namespace

// PassScores is not written, so the list read back has none and the score branch of QueuePassItems
// does nothing for a stored copy.
QByteArray PassItemsToJson(const PassAppItems& items) {
    QJsonObject object;
    object[kPlayers] = itemsArray(items.PassPlayers);
    object[kHandRecords] = QJsonArray::fromStringList(items.PassHandRecords);
    object[kBoardAnalyses] = QJsonArray::fromStringList(items.PassBoardAnalyses);
    object[kDirectorCalls] = itemsArray(items.PassDirectorCalls);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PassAppItems PassItemsFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A top-level array parses without an error, so the object check is needed beside the error
    // check.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("the collected items are not a JSON object"));
    const QJsonObject object = document.object();
    PassAppItems items;
    items.PassPlayers = itemsOf(object, kPlayers, AppItemKind::Player);
    items.PassHandRecords = textsOf(object, kHandRecords);
    items.PassBoardAnalyses = textsOf(object, kBoardAnalyses);
    items.PassDirectorCalls = itemsOf(object, kDirectorCalls, AppItemKind::TdCall);
    return items;
}

void QueuePassItems(cAppUploadQueue& queue, const PassAppItems& items, const QList<qint64>& kept) {
    // Set inside the step but acted on only after AddInOneStep has returned: when the step throws,
    // RankingsDirty is left as it was.
    bool rankingsDue = false;
    queue.AddInOneStep(
        [&] {
            db::Recordset sessions = OpenSession.SessionDatabase.openForwardOnly(
                QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1 ORDER BY "ID")"));
            for (; !sessions.eof(); sessions.moveNext()) {
                const QString guid = sessions[QStringLiteral("GUID")].toText();
                AppItemList players;
                // The whole GUID text is compared. Players of a session that is not shown in the
                // app match no row of this loop and are queued nowhere.
                for (const AppItem& player : items.PassPlayers)
                    if (player.value(QStringLiteral("SessionGUID")) == guid)
                        players << player;
                if (!players.isEmpty())
                    queue.AddPlayerCollectionToQueue(players, guid);
                // The entries have the form "<ID>;<GUID>": for the session "{A}" the list
                // "17;{A}", "18;{B}" gives the single ID "17". The rankings become due once the
                // pass holds a result and an app session exists, even if this session has none of
                // the IDs.
                if (!items.PassScores.isEmpty()) {
                    const QStringList ids = ResultIdsOfSession(items.PassScores, guid);
                    if (!ids.isEmpty())
                        queue.AddScoreCollectionToQueue(ids, guid);
                    rankingsDue = true;
                }
                addBoards(items.PassHandRecords, guid, GetHandRecordCollection,
                          [&](const AppItemList& deals, const QString& session) {
                              queue.AddHandrecordCollectionToQueue(deals, session);
                          });
                addBoards(items.PassBoardAnalyses, guid, GetBoardAnalysisCollection,
                          [&](const AppItemList& analyses, const QString& session) {
                              queue.AddBoardAnalysisCollectionToQueue(analyses, session);
                          });
                // A call is everybody's business: every app session gets every call of the pass.
                if (!items.PassDirectorCalls.isEmpty())
                    queue.AddTDCallCollectionToQueue(items.PassDirectorCalls, guid);
            }
        },
        kept);
    if (rankingsDue)
        RunningSession.RankingsDirty = true;
}

void QueueCollectedPassItems(cAppUploadQueue& queue) {
    // Each record in a step of its own: one that cannot be read or queued (a damaged copy)
    // holds back none of the others, and stays for a look by hand.
    for (const StoredCollected& collected : queue.Collected()) {
        try {
            // Such a copy was written before its record's commit, so its presence alone does not
            // prove that the record exists. Copies without this mark go straight to the queue.
            if (collected.awaitsCommit) {
                // Its record was stored when the pending marker that the record's commit wrote
                // names it still; else the record was not stored, and is read again with items
                // of its own.
                if (PendingRecord(OpenSession.SessionDatabase).keptItems() != collected.id) {
                    queue.DropCollected(collected.id);
                    WriteErrorLog(QStringLiteral("QueueCollectedPassItems: collected ID=%1 was "
                                                 "kept for a record that was never stored, and "
                                                 "is dropped")
                                      .arg(collected.id));
                    continue;
                }
                // Confirming is a step of its own ahead of the queueing, so it has already been
                // made if QueuePassItems throws.
                queue.ConfirmCollected(collected.id);
            }
            // Passing the copy's ID as `kept` gives the copy up in the same step that queues its
            // items, so a later open does not queue them a second time.
            QueuePassItems(queue, PassItemsFromJson(collected.items), {collected.id});
        } catch (const TmError& error) {
            // Only TmError is held back here; another exception ends the loop and reaches the
            // caller.
            WriteErrorLog(ErrorLogText(
                QStringLiteral("QueueCollectedPassItems: collected ID=%1 cannot be queued")
                    .arg(collected.id),
                error));
        }
    }
}

} // namespace tally
