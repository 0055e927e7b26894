#include "database/SavedQueries.h"

#include "common/Settings.h"
#include "database/SessionHandle.h"

#include <algorithm>

namespace tally {

namespace {

// The texts are stored as the scoring program's engine keeps them, line ends included: a
// query whose text differs in any character is made anew.
const QString LastEntryIdText = QStringLiteral(
    "SELECT Max(ReceivedData.ID) AS MaxVanID From ReceivedData GROUP BY ReceivedData.Section, "
    "ReceivedData.Table, ReceivedData.Round, ReceivedData.Board");

const QString ScoreUploadText = QStringLiteral(
    "SELECT ReceivedData.* FROM (LastEntryID INNER JOIN ReceivedData ON LastEntryID.MaxVanID = "
    "ReceivedData.ID) INNER JOIN Tables ON (ReceivedData.Table = Tables.Table) AND "
    "(ReceivedData.Section = Tables.Section) WHERE (((ReceivedData.Erased)=False)) AND "
    "Tables.ComputerID");

const QString ReceivedDataGroupedText = QStringLiteral(
    "SELECT LastEntryID.MaxVanID AS ID, ReceivedData.Section, ReceivedData.Table, "
    "ReceivedData.Round, ReceivedData.Board, ReceivedData.PairNS, ReceivedData.PairEW, "
    "ReceivedData.Declarer, ReceivedData.[NS/EW], ReceivedData.Contract, ReceivedData.Result, "
    "ReceivedData.LeadCard, ReceivedData.Remarks, ReceivedData.Erased FROM LastEntryID INNER "
    "JOIN ReceivedData ON LastEntryID.MaxVanID = ReceivedData.ID GROUP BY LastEntryID.MaxVanID, "
    "ReceivedData.Section, ReceivedData.Table, ReceivedData.Round, ReceivedData.Board, "
    "ReceivedData.PairNS, ReceivedData.PairEW, ReceivedData.Declarer, ReceivedData.[NS/EW], "
    "ReceivedData.Contract, ReceivedData.Result, ReceivedData.LeadCard, ReceivedData.Remarks, "
    "ReceivedData.Erased HAVING (((ReceivedData.Erased)=0));\r\n");

const QString ReceivedDataCountText = QStringLiteral(
    "SELECT ReceivedDataGrouped.Section, ReceivedDataGrouped.Table, ReceivedDataGrouped.Round, "
    "ReceivedDataGrouped.Board, Count(ReceivedDataGrouped.ID) AS ID From ReceivedDataGrouped "
    "GROUP BY ReceivedDataGrouped.Section, ReceivedDataGrouped.Table, "
    "ReceivedDataGrouped.Round, ReceivedDataGrouped.Board;\r\n");

QString crossTabText(const QString& pivot) {
    return QStringLiteral("TRANSFORM Sum([ReceivedDataCount].ID) AS CountOfID\r\n"
                          "SELECT [ReceivedDataCount].Section, [ReceivedDataCount].Table\r\n"
                          "FROM ReceivedDataCount\r\n"
                          "GROUP BY [ReceivedDataCount].Section, [ReceivedDataCount].Table\r\n"
                          "PIVOT [ReceivedDataCount].%1;\r\n")
        .arg(pivot);
}

QString resultCountText(const QString& crossTab) {
    return QStringLiteral(
               "SELECT Tables.ComputerID, Section.Letter, %1.*\r\n"
               "FROM (%1 INNER JOIN Section ON %1.Section = Section.ID) INNER JOIN Tables ON "
               "(%1.Section = Tables.Section) AND (%1.Table = Tables.Table)\r\n"
               "ORDER BY Section.ID, %1.Table;\r\n")
        .arg(crossTab);
}

// The filter of ScoreUpload: every table in program mode 0, else this computer's.
QString computerFilter() {
    return GetProgramMode() == 0 ? QStringLiteral(">=0")
                                 : QStringLiteral("=") + QString::number(OpenSession.ThisClientID);
}

} // namespace

void CreateScoreUploadQueries() {
    db::Database& database = OpenSession.SessionDatabase;
    // A ScoreUpload in the file (where another connection would read it) or on this connection
    // is replaced by this computer's own; there is at most one of each.
    for (int copies = 0; copies < 2 && QueryExists(database, QStringLiteral("ScoreUpload"));
         ++copies)
        DeleteQuery(database, QStringLiteral("ScoreUpload"));
    // LastEntryID is the same for every computer: left alone when it holds its text, so other
    // computers reading results meanwhile never find it missing.
    CreateOrReplaceQuery(QStringLiteral("LastEntryID"), LastEntryIdText);
    database.createQueryDef({QStringLiteral("ScoreUpload"), ScoreUploadText + computerFilter()},
                            db::QueryScope::Connection);
}

void CreateResultCountQueries() {
    // The count queries stand on LastEntryID, which must exist before a query can name it.
    CreateOrReplaceQuery(QStringLiteral("LastEntryID"), LastEntryIdText);
    CreateOrReplaceQuery(QStringLiteral("ReceivedDataGrouped"), ReceivedDataGroupedText);
    CreateOrReplaceQuery(QStringLiteral("ReceivedDataCount"), ReceivedDataCountText);
    CreateOrReplaceQuery(QStringLiteral("DataCrossTabRound"),
                         crossTabText(QStringLiteral("Round")));
    CreateOrReplaceQuery(QStringLiteral("DataCrossTabBoard"),
                         crossTabText(QStringLiteral("Board")));
    CreateOrReplaceQuery(QStringLiteral("ResultCountBoard"),
                         resultCountText(QStringLiteral("DataCrossTabBoard")));
    CreateOrReplaceQuery(QStringLiteral("ResultCountRound"),
                         resultCountText(QStringLiteral("DataCrossTabRound")));
}

void CreateOrReplaceQuery(const QString& name, const QString& sql) {
    db::Database& database = OpenSession.SessionDatabase;
    // A query that holds its text already needs no write lock: every open of the file asks for
    // each of these queries, and each write lock taken keeps other instances waiting.
    if (QueryExists(database, name) && database.queryDef(name).sql == sql)
        return;
    // Under the write lock, so that instances opening the file at the same time do not both
    // find the query missing and make it.
    db::Transaction transaction(database);
    if (QueryExists(database, name)) {
        if (database.queryDef(name).sql == sql)
            return;
        DeleteQuery(database, name);
    }
    database.createQueryDef({name, sql});
    transaction.commit();
}

void DeleteQuery(db::Database& database, const QString& name) {
    try {
        database.deleteQueryDef(name);
    } catch (const std::exception&) {
        // No such query, or one that cannot go: the caller's next step finds out.
    }
}

bool QueryExists(db::Database& database, const QString& name) {
    const QString wanted = name.toLower();
    const QStringList names = database.queryNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& query) { return query.toLower() == wanted; });
}

} // namespace tally
