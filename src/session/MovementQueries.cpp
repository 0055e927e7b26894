#include "session/MovementQueries.h"

#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <utility>

namespace tally {

namespace {

constexpr int HighestPair = 4095;
constexpr int HighestRound = 255;

int pairNumber(const db::Value& value) {
    const int pair = value.toInt16();
    if (value.isNull() || pair < 0 || pair > HighestPair)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Pair number out of range: %1").arg(value.toText()));
    return pair;
}

// The distinct pair numbers above 0 that play in one direction, in ascending order.
QList<int> pairsInDirection(int16_t section, const char* field) {
    QList<int> pairs;
    db::Recordset rows = Session.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT DISTINCT "%1" FROM "RoundData" WHERE "%1">0 AND "Section"=?
                          ORDER BY 1)")
            .arg(QLatin1String(field)),
        {section});
    for (; !rows.eof(); rows.moveNext())
        pairs.append(rows[0].toInt16());
    return pairs;
}

} // namespace

bool IsOneWinnerSection(int16_t section) {
    {
        db::Recordset stored = Session.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "Winners" FROM "Section" WHERE "ID"=?)"), {section});
        if (!stored.eof()) {
            const int16_t winners = stored[0].toInt16();
            if (winners == 1 || winners == 2)
                return winners == 1;
        }
    }

    db::Recordset rows = Session.SessionDatabase.openDynaset(
        db::TableRows{QStringLiteral("RoundData"), QStringLiteral(R"("Section"=?)"), {section}});
    if (GetRecordCount(rows) == 0)
        return true;
    std::map<std::pair<int, int>, int> seatings; // (round, pair) -> times seated
    int highestRound = 0;
    int lowestNS = HighestPair, highestNS = 0, lowestEW = HighestPair, highestEW = 0;
    for (; !rows.eof(); rows.moveNext()) {
        const db::Value roundValue = rows[QStringLiteral("Round")];
        const int round = roundValue.toInt16();
        if (roundValue.isNull() || round < 1)
            throw TmError(ErrorNumber::SubscriptOutOfRange,
                          QStringLiteral("Round out of range: %1").arg(roundValue.toText()));
        if (round > HighestRound)
            continue;
        const int ns = pairNumber(rows[QStringLiteral("NSPair")]);
        const int ew = pairNumber(rows[QStringLiteral("EWPair")]);
        ++seatings[{round, ns}];
        ++seatings[{round, ew}];
        highestRound = std::max(highestRound, round);
        lowestNS = std::min(lowestNS, ns);
        highestNS = std::max(highestNS, ns);
        lowestEW = std::min(lowestEW, ew);
        highestEW = std::max(highestEW, ew);
    }

    const QList<int> northSouth = pairsInDirection(section, "NSPair");
    const QList<int> eastWest = pairsInDirection(section, "EWPair");
    if (northSouth.isEmpty() || eastWest.isEmpty())
        return true;
    // A number seated twice in one round: the two directions are numbered apart.
    for (const auto& [seat, times] : seatings)
        if (seat.second > 0 && times >= 2)
            return false;
    // A pair that plays in both directions.
    const QSet<int> eastWestSet(eastWest.begin(), eastWest.end());
    if (std::any_of(northSouth.begin(), northSouth.end(),
                    [&](int pair) { return eastWestSet.contains(pair); }))
        return true;
    // One round only: overlapping number ranges still mean one field.
    return highestRound == 1 && highestNS >= lowestEW && highestEW >= lowestNS;
}

} // namespace tally
