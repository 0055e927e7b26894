/*
 * Ranks the pairs of a session group by group, and hands the engine's pairs and board results to
 * AppRankingItems together with a way to look up each section's method.
 */
#include "platform/db/Database.h"
#include "scoring/AppRankingItems.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"

namespace tally {

int16_t cPublish::methodOfSectionGroup(int16_t section) const {
    return ScoreMethodOfGroup(RunningSession.SectionTable[section].Group);
}

void cPublish::AddRankingToCollection(const QString& strGUID) {
    // Each group gives one row with its lowest section, which decides for the whole group:
    // sections 3 and 4 in one group are judged by 3. A one-winner group is ranked once with an
    // empty direction, another once for NS and once for EW.
    db::Recordset groups = m_database.openForwardOnly(
        QStringLiteral(R"(SELECT t."Group" AS "Group", MIN(t."Section") AS "MinVanSection"
                          FROM "Tables" t INNER JOIN "Section" s ON t."Section" = s."ID"
                          INNER JOIN "Session" z ON s."Session" = z."ID"
                          WHERE z."GUID" = ? GROUP BY t."Group" ORDER BY t."Group")"),
        {strGUID});
    for (; !groups.eof(); groups.moveNext()) {
        const int16_t group = groups["Group"].toInt16();
        m_scoreMethod = GetScoreMethodForGroup(group);
        if (IsOneWinnerSection(groups["MinVanSection"].toInt16())) {
            AssignRankNumbers(group, QString());
        } else {
            AssignRankNumbers(group, QStringLiteral("NS"));
            AssignRankNumbers(group, QStringLiteral("EW"));
        }
    }
}

// The function captures this, so the returned object must not outlive the engine; both callers use
// it up within one expression.
AppRankingItems cPublish::appItems() const {
    return AppRankingItems([this](int16_t section) { return methodOfSectionGroup(section); });
}

AppItemList cPublish::GetAppRankingsCollection(const QString& strZittingGUID) const {
    return appItems().rankings(m_pairs.items(), strZittingGUID);
}

AppItemList cPublish::GetBoardPercentagesCollection(const QString& strZittingGUID,
                                                    bool booAllBoards) const {
    return appItems().boardPercentages(m_boardResults, strZittingGUID, booAllBoards);
}

} // namespace tally
