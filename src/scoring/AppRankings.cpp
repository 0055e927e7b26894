#include "common/AppWire.h"
#include "common/NumberPicture.h"
#include "database/SessionHandle.h"
#include "platform/db/Database.h"
#include "scoring/Publish.h"
#include "session/LiveSessionState.h"
#include "session/movement/MovementQueries.h"

namespace tally {

namespace {

QString SideText(const QString& direction) {
    return direction.isEmpty() ? QStringLiteral("-") : direction;
}

} // namespace

int16_t cPublish::methodOfSectionGroup(int16_t section) const {
    return ScoreMethodOfGroup(Live.SectionTable[section].Group);
}

void cPublish::AddRankingToCollection(const QString& strGUID) {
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

AppItemList cPublish::GetAppRankingsCollection(const QString& strZittingGUID) const {
    AppItemList items;
    for (const cPairInfo& pair : m_pairs.items()) {
        if (pair.SessionGUID != strZittingGUID)
            continue;
        AppItem item(AppItemKind::SessionRanking);
        const QStringList& properties = AppItemProperties(AppItemKind::SessionRanking);
        item.set(properties[0], QString::number(pair.SectionId));
        item.set(properties[1], QString::number(pair.PairID));
        item.set(properties[2], SideText(pair.GroupDirection));
        item.set(properties[3], QString::number(pair.RankNumber));
        const int16_t method = methodOfSectionGroup(pair.SectionId);
        if (method == 1)
            item.set(properties[4], FormatNumberPicture(pair.PairScore, QStringLiteral("#0.00")));
        else if (method >= 2 && method <= 4)
            item.set(properties[4], FormatNumberPicture(pair.PairScore, QStringLiteral("#0.0")));
        items.append(item);
    }
    return items;
}

AppItemList cPublish::GetBoardPercentagesCollection(const QString& strZittingGUID,
                                                    bool booAllBoards) const {
    AppItemList items;
    for (const cBoardResult& result : m_boardResults) {
        if (Live.SectionTable[result.SectionNumber].GUID != strZittingGUID)
            continue;
        if (!booAllBoards &&
            !(Session.UpdatedBoards &&
              Session.UpdatedBoards->BoardNumberExists(result.SectionNumber, result.BoardNumber)))
            continue;
        AppItem item(AppItemKind::BoardPercentage);
        const QStringList& properties = AppItemProperties(AppItemKind::BoardPercentage);
        item.set(properties[0], QString::number(result.SectionNumber));
        item.set(properties[1], QString::number(result.PairNumber));
        item.set(properties[2], SideText(result.Direction));
        item.set(properties[3], QString::number(result.BoardNumber));
        const int16_t method = methodOfSectionGroup(result.SectionNumber);
        if (method == 1)
            item.set(properties[4], FormatNumberPicture(result.Result * 100, QStringLiteral("#0")));
        else if (method >= 2 && method <= 4)
            item.set(properties[4], FormatNumberPicture(result.Result, QStringLiteral("#0.0")));
        item.set(properties[5], QString::number(result.UnusualScore));
        items.append(item);
    }
    return items;
}

} // namespace tally
