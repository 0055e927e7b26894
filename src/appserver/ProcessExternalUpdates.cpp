#include "appserver/ProcessExternalUpdates.h"

#include "appserver/cAppUploadQueue.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "link/CommandSet.h"
#include "link/ServerServices.h"
#include "link/WireEncodings.h"
#include "platform/Clock.h"
#include "platform/LongStep.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"

#include <algorithm>
#include <vector>

namespace tally {

namespace {

// The fields whose values are sent; a row is cleared only while it still holds them, so a
// result changed again after it was read is forwarded by the next call.
const QStringList kSentFields = {
    QStringLiteral("Section"),  QStringLiteral("Table"),    QStringLiteral("Round"),
    QStringLiteral("Board"),    QStringLiteral("PairNS"),   QStringLiteral("PairEW"),
    QStringLiteral("Declarer"), QStringLiteral("NS/EW"),    QStringLiteral("Contract"),
    QStringLiteral("Result"),   QStringLiteral("LeadCard"), QStringLiteral("Remarks"),
    QStringLiteral("Erased")};

struct FlaggedRow {
    int32_t id = 0;
    db::Params sent; // kSentFields' values as read
    int16_t section = 0;
    int16_t table = 0;
    int16_t round = 0;
    int16_t board = 0;
    int16_t pairNS = 0;
    int16_t declarer = 0;
    bool erased = false;
    ScoreTexts score; // a text field holding no value reads as empty text
};

QString flagField(bool external) {
    if (external)
        return QStringLiteral("ExternalUpdate");
    return ProgramStatus.ConcurrentInstanceMode ? QStringLiteral("Processed1")
                                                : QStringLiteral("Processed2");
}

std::vector<FlaggedRow> readFlaggedRows(const QString& flag) {
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"("Tables"."ComputerID")"));
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(
            R"(SELECT "ReceivedData".* FROM "ReceivedData" INNER JOIN "Tables" ON )"
            R"("ReceivedData"."Table"="Tables"."Table" AND )"
            R"("ReceivedData"."Section"="Tables"."Section" WHERE "ReceivedData"."%1"=-1 )"
            R"(AND %2 ORDER BY "ReceivedData"."ID")")
            .arg(flag, served.sql),
        served.params);
    std::vector<FlaggedRow> read;
    for (; !rows.eof(); rows.moveNext()) {
        FlaggedRow row;
        row.id = rows[QStringLiteral("ID")].toInt32();
        for (const QString& field : kSentFields)
            row.sent << rows[field].variant();
        row.section = rows[QStringLiteral("Section")].toInt16();
        row.table = rows[QStringLiteral("Table")].toInt16();
        row.round = rows[QStringLiteral("Round")].toInt16();
        row.board = rows[QStringLiteral("Board")].toInt16();
        row.pairNS = rows[QStringLiteral("PairNS")].toInt16();
        row.declarer = rows[QStringLiteral("Declarer")].toInt16();
        row.erased = rows[QStringLiteral("Erased")].toBool();
        row.score = {
            rows[QStringLiteral("Contract")].toText(), rows[QStringLiteral("Result")].toText(),
            rows[QStringLiteral("LeadCard")].toText(), rows[QStringLiteral("Remarks")].toText(),
            rows[QStringLiteral("NS/EW")].toText()};
        read.push_back(std::move(row));
    }
    return read;
}

void clearFlag(const QString& flag, const FlaggedRow& row) {
    QString sql =
        QStringLiteral(R"(UPDATE "ReceivedData" SET "%1"=0 WHERE "ID"=? AND "%1"=-1)").arg(flag);
    db::Params params{QVariant(row.id)};
    for (const QString& field : kSentFields)
        sql += QStringLiteral(R"( AND "%1" IS ?)").arg(field);
    params << row.sent;
    OpenSession.SessionDatabase.execute(sql, params);
}

// The rows this instance stores carry its flag until the partner forwards them (the instance
// that started a partner), or carry none (a single instance); the partner's rows carry
// Processed2, which the first instance clears when it forwards them, queueing them itself.
QString ownRowsFilter() {
    if (ProgramStatus.ConcurrentInstanceMode)
        return QStringLiteral(R"(COALESCE("ReceivedData"."Processed2",0)<>0)");
    return QStringLiteral(R"((COALESCE("ReceivedData"."Processed1",0)<>0 OR )"
                          R"((COALESCE("ReceivedData"."Processed2",0)=0 AND )"
                          R"(COALESCE("ReceivedData"."ExternalUpdate",0)=0)))");
}

} // namespace

QStringList ResultIdsOfSession(const QStringList& pending, const QString& sessionGuid) {
    QStringList ids;
    for (const QString& entry : pending) {
        const qsizetype separator = entry.indexOf(u';');
        if (entry.mid(separator + 1) == sessionGuid)
            ids << entry.left(separator);
    }
    return ids;
}

std::vector<cAppUploadQueue::ScoreCollection> ScoreCollectionsOf(const QStringList& pending) {
    std::vector<cAppUploadQueue::ScoreCollection> collections;
    db::Recordset sessions = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1 ORDER BY "ID")"));
    for (; !sessions.eof(); sessions.moveNext()) {
        const QString guid = sessions[QStringLiteral("GUID")].toText();
        const QStringList ids = ResultIdsOfSession(pending, guid);
        if (!ids.isEmpty())
            collections.push_back({ids, guid});
    }
    return collections;
}

void QueueUnqueuedResults(cAppUploadQueue& queue) {
    const qint64 highestId = OpenSession.SessionDatabase
                                 .lookup(QStringLiteral(R"(SELECT MAX("ID") FROM "ReceivedData")"))
                                 .variant()
                                 .toLongLong();
    // A mark above every row is a later state's: a backup restored in place stores its next rows
    // below it, and they must not be passed over.
    std::optional<qint64> mark = queue.LowerResultMark(highestId);
    if (!mark) {
        // The first open of the session with this store: whether what is there went its way is
        // not known, so all of it goes (the server replaces an item by its key).
        mark = queue.StartResultMark(0);
        if (!mark)
            return;
    }
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"("Tables"."ComputerID")"));
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(
            R"(SELECT "ReceivedData"."ID", "ReceivedData"."Section" FROM "ReceivedData" )"
            R"(INNER JOIN "Tables" ON "ReceivedData"."Table"="Tables"."Table" AND )"
            R"("ReceivedData"."Section"="Tables"."Section" WHERE "ReceivedData"."ID">? AND )"
            R"(COALESCE("ReceivedData"."Erased",0)=0 AND %1 AND %2 ORDER BY "ReceivedData"."ID")")
            .arg(ownRowsFilter(), served.sql),
        db::Params{QVariant(*mark)} + served.params);
    qint64 highest = *mark;
    QStringList pending;
    for (; !rows.eof(); rows.moveNext()) {
        const qint64 id = rows[QStringLiteral("ID")].variant().toLongLong();
        const int16_t section = rows[QStringLiteral("Section")].toInt16();
        highest = std::max(highest, id);
        if (IsSectionPublishedToApp(section))
            pending << QString::number(id) + u';' + RunningSession.SectionTable[section].GUID;
    }
    if (highest == *mark)
        return;
    const std::vector<cAppUploadQueue::ScoreCollection> collections = ScoreCollectionsOf(pending);
    queue.AddScoreCollectionsToQueue(collections, highest);
    if (!collections.empty())
        RunningSession.RankingsDirty = true;
}

bool ProcessExternalUpdates(bool external, cAppUploadQueue& queue,
                            const std::function<void()>& initiate) {
    const qint64 startedMs = Clock::current().steadyMs();
    const QString flag = flagField(external);
    const std::vector<FlaggedRow> rows = readFlaggedRows(flag);
    if (rows.empty())
        return false;

    const int serverType = GetServerType();
    bool left = false;
    QStringList pending; // "<ID>;<GUID>" of the rows of published sections
    for (const FlaggedRow& row : rows) {
        const SectionEntry& section = RunningSession.SectionTable[row.section];
        const ScoreBytes bytes = EncodeScore(row.score, row.declarer, row.pairNS, serverType);
        const CommandReply reply = UpdateScoreCommand(!row.erased, section.SectionCode, row.table,
                                                      row.round, row.board, bytes);
        // Unreached, the row stays flagged, and so do those behind it, so that the next call
        // sends them again in their order and no older score overwrites a newer one.
        if (reply.failed())
            break;
        if (reply.responseCode != 7)
            WriteErrorLog(QStringLiteral("ProcessExternalUpdates; the base station refused the "
                                         "result; ID=%1; ResponseCode=%2")
                              .arg(row.id)
                              .arg(reply.responseCode));
        if (IsSectionPublishedToApp(row.section)) {
            pending << QString::number(row.id) + u';' + section.GUID;
            if (OpenSession.UpdatedBoards)
                OpenSession.UpdatedBoards->AddBoardNumber(row.section, row.board);
        }
        clearFlag(flag, row);
        // The rest waits for the next call, after the main loop has had its events.
        if (&row != &rows.back() && (LongStep::closeWaiting() ||
                                     Clock::current().steadyMs() - startedMs >= kExternalStepMs)) {
            left = true;
            break;
        }
    }
    if (pending.isEmpty())
        return left;

    queue.AddScoreCollectionsToQueue(ScoreCollectionsOf(pending));
    RunningSession.RankingsDirty = true;
    if (initiate)
        initiate();
    else
        queue.InitiateProcess(false);
    return left;
}

} // namespace tally
