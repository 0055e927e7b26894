/*
 * Turns scored pairs and board results into items for the app server. Both public methods walk
 * their input in order, drop what belongs to another session and pass the rest to scoredItem(),
 * which fills the shared properties and lets the section's scoring method choose how the score is
 * written. Nothing is kept between calls but the function that gives that method.
 */
#include "scoring/AppRankingItems.h"

#include "common/NumberPicture.h"
#include "database/SessionHandle.h"
#include "session/LiveSessionState.h"

namespace tally {

namespace {

QString SideText(const QString& direction) {
    return direction.isEmpty() ? QStringLiteral("-") : direction;
}

} // namespace

// Properties are addressed by position, so the name list of each kind must begin with the same
// five. The caller passes the score both as a percentage and as IMPs: method 1 writes the first,
// methods 2 to 4 the second with one decimal.
AppItem AppRankingItems::scoredItem(AppItemKind kind, int16_t section, int pair,
                                    const QString& direction, int number, double percentage,
                                    const QString& percentagePicture, double imps) const {
    AppItem item(kind);
    const QStringList& properties = AppItemProperties(kind);
    item.set(properties[0], QString::number(section));
    item.set(properties[1], QString::number(pair));
    item.set(properties[2], SideText(direction));
    item.set(properties[3], QString::number(number));
    const int16_t method = m_methodOfSection(section);
    if (method == 1)
        item.set(properties[4], FormatNumberPicture(percentage, percentagePicture));
    else if (method >= 2 && method <= 4)
        item.set(properties[4], FormatNumberPicture(imps, QStringLiteral("#0.0")));
    return item;
}

AppItemList AppRankingItems::rankings(const std::vector<cPairInfo>& pairs,
                                      const QString& sessionGuid) const {
    AppItemList items;
    for (const cPairInfo& pair : pairs) {
        if (pair.SessionGUID != sessionGuid)
            continue;
        // PairScore goes in unchanged for both readings, so for match points it must already be a
        // percentage.
        items.append(scoredItem(AppItemKind::SessionRanking, pair.SectionId, pair.PairID,
                                pair.GroupDirection, pair.RankNumber, pair.PairScore,
                                QStringLiteral("#0.00"), pair.PairScore));
    }
    return items;
}

AppItemList AppRankingItems::boardPercentages(const std::vector<cBoardResult>& results,
                                              const QString& sessionGuid, bool allBoards) const {
    AppItemList items;
    for (const cBoardResult& result : results) {
        if (RunningSession.SectionTable[result.SectionNumber].GUID != sessionGuid)
            continue;
        // With allBoards false and no UpdatedBoards object, no result passes and the list stays
        // empty.
        if (!allBoards &&
            !(OpenSession.UpdatedBoards && OpenSession.UpdatedBoards->BoardNumberExists(
                                               result.SectionNumber, result.BoardNumber)))
            continue;
        // Result is a fraction under match points, so 0.6 is passed as 60; as IMPs it is used as
        // it is.
        AppItem item = scoredItem(AppItemKind::BoardPercentage, result.SectionNumber,
                                  result.PairNumber, result.Direction, result.BoardNumber,
                                  result.Result * 100, QStringLiteral("#0"), result.Result);
        item.set(AppItemProperties(AppItemKind::BoardPercentage)[5],
                 QString::number(result.UnusualScore));
        items.append(item);
    }
    return items;
}

} // namespace tally
