/*
 * Answers where pairs sit and where they started by reading the RoundData, Section and Session
 * rows of the open session database. Small helpers fetch a seat, a section field or a grid of
 * east-west pairs, and the public functions combine them. FirstSeatingOfPair and
 * GetStartSeatingOfTeamPair also index RunningSession.SectionTable, so the section table has to be
 * loaded before they are called. Those two turn a TmError into a log line and a returned seating,
 * while the other public functions let it pass to their caller.
 */
#include "session/MovementQueries.h"
#include "session/LiveSessionState.h"

#include "common/Log.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/Error.h"
#include "platform/db/DaoError.h"
#include "session/EffectiveSettings.h"
#include "session/RequiredValue.h"
#include "session/SectionTable.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tally {

namespace {

constexpr int HighestPair = 4095;
// IsOneWinnerSection passes over rows with a round above this, but raises an error for a round
// below 1.
constexpr int HighestRound = 255;

// Checks a pair number before it is counted. Null is refused too, so an empty field is not taken
// for pair 0, which is accepted and stands for an unoccupied side.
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
    // A column name cannot be a bound parameter, so it is put into the text; callers pass fixed
    // names. The section is bound as usual.
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT DISTINCT "%1" FROM "RoundData" WHERE "%1">0 AND "Section"=?
                          ORDER BY 1)")
            .arg(QLatin1String(field)),
        {section});
    for (; !rows.eof(); rows.moveNext())
        pairs.append(rows[0].toInt16());
    return pairs;
}

// Any text other than "N" or "S" counts as an east-west seat, as callers test for nothing else.
bool isNorthSouthSeat(const QString& seat) {
    return seat == QLatin1String("N") || seat == QLatin1String("S");
}

// "N" and "E" are the first seat of their pair, "S" and "W" the second.
bool isFirstSeat(const QString& seat) {
    return seat == QLatin1String("N") || seat == QLatin1String("E");
}

// A field of the section's row that the movement depends on: 3021 without the row, 94 when
// the field is empty.
int16_t sectionField(SectionId section, const QString& field) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "%1" FROM "Section" WHERE "ID"=?)").arg(field), {section.value});
    return Required(row[0], field).toInt16();
}

// The east-west pair of every table and round of a section. A table or round outside the
// section's lowest and highest raises the subscript error (9); cells without a row hold 0.
class EastWestGrid {
public:
    // An empty grid (every index raises 9) when the section has no rows.
    static EastWestGrid read(SectionId section) {
        EastWestGrid grid;
        // GROUP BY makes a section without rows give no row at all. Without it the aggregates
        // would give one row of nulls, and the eof test below would not recognise the empty
        // section.
        db::Recordset bounds = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT Min("Table"), Max("Table"), Min("Round"), Max("Round")
                              FROM "RoundData" WHERE "Section"=? GROUP BY "Section")"),
            {section.value});
        if (bounds.eof())
            return grid;
        grid.m_tables = {bounds[0].toInt16(), bounds[1].toInt16()};
        grid.m_rounds = {bounds[2].toInt16(), bounds[3].toInt16()};
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "Table", "Round", "EWPair" FROM "RoundData"
                              WHERE "Section"=?)"),
            {section.value});
        // Should two rows share a table and round, the one read later replaces the earlier in the
        // map.
        for (; !rows.eof(); rows.moveNext())
            grid.m_pairs[{rows[0].toInt16(), rows[1].toInt16()}] = rows[2].toInt16();
        return grid;
    }

    // The table `shift` tables further, wrapping once round the section's tables.
    int shifted(int table, int shift) const {
        // With tables 1 to 10, table 9 shifted by 3 gives 12, which wraps to 12 - 10 - 1 + 1 = 2.
        // Table 2 shifted by -3 gives -1, which wraps to 10 - (1 + 1 - 1) = 9. A larger shift can
        // stay outside: with tables 1 to 3, table 1 shifted by 7 gives 5, which at() then refuses.
        const int moved = table + shift;
        if (moved < m_tables.low)
            return m_tables.high - (m_tables.low - moved - 1);
        if (moved > m_tables.high)
            return moved - m_tables.high - 1 + m_tables.low;
        return moved;
    }

    // Tells two kinds of gap apart: an index beyond the section's bounds is an error, while a
    // table and round within them that has no row is simply unoccupied and reads as 0.
    int16_t at(int table, int round) const {
        if (!m_tables.contains(table) || !m_rounds.contains(round))
            throw TmError(ErrorNumber::SubscriptOutOfRange,
                          QStringLiteral("Subscript out of range: table %1, round %2 (tables %3 "
                                         "to %4, rounds %5 to %6)")
                              .arg(table)
                              .arg(round)
                              .arg(m_tables.low)
                              .arg(m_tables.high)
                              .arg(m_rounds.low)
                              .arg(m_rounds.high));
        const auto cell = m_pairs.find({table, round});
        return cell == m_pairs.end() ? int16_t(0) : cell->second;
    }

private:
    struct Range {
        // Low above high makes a fresh range contain nothing, which is what lets a default grid
        // refuse every index.
        int low = 1;
        int high = 0;
        bool contains(int index) const { return index >= low && index <= high; }
    };
    Range m_tables;
    Range m_rounds;
    std::map<std::pair<int, int>, int16_t> m_pairs;
};

// True when a table of the section other than this one seats two pairs in the round.
bool anotherTablePlays(SectionId section, int16_t table, int16_t round) {
    // Both sides must be occupied: a table with a pair on one side only has nobody to play against
    // and does not count.
    return OpenSession.SessionDatabase
        .lookup(QStringLiteral(R"(SELECT EXISTS(SELECT 1 FROM "RoundData" WHERE "Section"=?
                                  AND "Round"=? AND "Table"<>? AND "NSPair"<>0 AND "EWPair"<>0))"),
                {section.value, round, table})
        .toBool();
}

// The table that an east-west pair left when it moved `shift` tables before play: from its
// row in the round, as many rows back (forward for a negative shift) in table order, wrapping
// round the section's rows of that round.
int16_t tableBeforeTheMove(SectionId section, int16_t round, int16_t pair, int shift) {
    std::vector<std::pair<int16_t, int16_t>> rows; // (table, east-west pair) in table order
    db::Recordset roundRows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Table", "EWPair" FROM "RoundData" WHERE "Section"=?
                          AND "Round"=? ORDER BY "Table")"),
        {section.value, round});
    for (; !roundRows.eof(); roundRows.moveNext())
        rows.emplace_back(roundRows[0].toInt16(), roundRows[1].toInt16());
    // If the pair occurs in several rows of the round, the lowest table is taken, because the rows
    // are in table order.
    const auto seat = std::find_if(rows.begin(), rows.end(),
                                   [pair](const auto& row) { return row.second == pair; });
    if (seat == rows.end())
        throw TmError(ErrorNumber::NoCurrentRecord,
                      QStringLiteral("No current record: east-west pair %1 in round %2")
                          .arg(pair)
                          .arg(round));
    const int count = int(rows.size());
    const int position = int(seat - rows.begin());
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 5 rows, position 1 and shift 2: -1 % 5 is -1, plus 5 is 4, the last row.
    // Unlike EastWestGrid::shifted this counts rows, so gaps in the table numbers do not matter,
    // and a shift of any size wraps. Count is not 0 here, since the pair was found.
    return rows[size_t(((position - shift) % count + count) % count)].first;
}

// The one error-log line of the seating queries.
void logSeatingFailure(const char* query, SectionId section, int16_t table, int16_t round,
                       const QString& seat, long number, const QString& description) {
    WriteErrorLog(QStringLiteral("ETID=%1; Section=%2; Table=%3; Round=%4; Direction=%5; "
                                 "ErrNr=%6; ErrDesc=%7")
                      .arg(QLatin1String(query))
                      .arg(section.value)
                      .arg(table)
                      .arg(round)
                      .arg(seat)
                      .arg(number)
                      .arg(description));
}

// The pair at the seat of a table in a round; none unless exactly one row seats it.
std::optional<int16_t> pairAtSeat(SectionId section, int16_t table, int16_t round,
                                  const QString& seat) {
    // Table and round should identify one row. With two, the pair at the seat is ambiguous and the
    // answer is none, the same as without a row. The pair is read before moving on, because a
    // forward-only recordset cannot go back.
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "NSPair", "EWPair" FROM "RoundData" WHERE "Section"=?
                          AND "Table"=? AND "Round"=?)"),
        {section.value, table, round});
    if (rows.eof())
        return std::nullopt;
    const int16_t pair = rows[isNorthSouthSeat(seat) ? 0 : 1].toInt16();
    rows.moveNext();
    if (!rows.eof())
        return std::nullopt;
    return pair;
}

} // namespace

bool IsOneWinnerSection(int16_t section) {
    {
        db::Recordset stored = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "Winners" FROM "Section" WHERE "ID"=?)"), {section});
        // A missing row, or a value other than 1 and 2, is no error here: the decision falls
        // through to the movement itself.
        if (!stored.eof()) {
            const int16_t winners = stored[0].toInt16();
            if (winners == 1 || winners == 2)
                return winners == 1;
        }
    }

    db::Recordset rows = OpenSession.SessionDatabase.openDynaset(
        db::TableRows{QStringLiteral("RoundData"), QStringLiteral(R"("Section"=?)"), {section}});
    // A section without a movement counts as one field.
    if (GetRecordCount(rows) == 0)
        return true;
    // Both directions count into the same map. If table 1 seats north-south 1 against east-west 1
    // in round 1, the entry for round 1 and pair 1 reaches 2, which shows that each direction has
    // its own pair 1. Pair 0 is counted as well but left out when the map is judged.
    std::map<std::pair<int, int>, int> seatings; // (round, pair) -> times seated
    int highestRound = 0;
    // The lowest values start at the top and the highest at 0, so that the first row replaces
    // them. They decide a one-round movement without a shared number: north-south 1, 3, 5 against
    // east-west 2, 4, 6 overlaps (5 >= 2 and 6 >= 1) and is one field, while 1 to 5 against 6 to
    // 10 does not (5 < 6) and has two winners.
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
    // With pairs in one direction only there is nothing to compare, so the section is taken as one
    // field.
    if (northSouth.isEmpty() || eastWest.isEmpty())
        return true;
    // A number seated twice in one round: the two directions are numbered apart.
    for (const auto& [seat, times] : seatings)
        if (seat.second > 0 && times >= 2)
            return false;
    // A pair that plays in both directions.
    const QSet<int> eastWestSet(eastWest.begin(), eastWest.end());
    // This has to follow the test for numbers seated twice: separately numbered directions share
    // their numbers too, and would be taken here for pairs that change direction.
    if (std::any_of(northSouth.begin(), northSouth.end(),
                    [&](int pair) { return eastWestSet.contains(pair); }))
        return true;
    // One round only: overlapping number ranges still mean one field.
    return highestRound == 1 && highestNS >= lowestEW && highestEW >= lowestNS;
}

// Walks the table's rounds upwards and stops at the first one that decides. A round in which
// neither this table nor another one plays is passed over, so an empty leading round does not make
// the table idle.
StartingPairs GetFirstPairsAtTable(SectionId section, int16_t table) {
    db::Recordset rounds = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "Round", "NSPair", "EWPair" FROM "RoundData"
                          WHERE "Section"=? AND "Table"=? ORDER BY "Round")"),
        {section.value, table});
    // Both settings are read before the loop, so a missing section row or an empty field raises
    // its error even for a table without rounds.
    const int16_t shift = sectionField(section, QStringLiteral("EWMoveBeforePlay"));
    const int16_t missingPair = sectionField(section, QStringLiteral("MissingPair"));
    // The grid costs two queries over the whole section and is used only for a shift, so without
    // one an empty grid stands in.
    const EastWestGrid grid = shift != 0 ? EastWestGrid::read(section) : EastWestGrid();

    StartingPairs pairs;
    for (; !rounds.eof(); rounds.moveNext()) {
        const int16_t round = rounds[0].toInt16();
        const int16_t northSouth = rounds[1].toInt16();
        const int16_t eastWest = rounds[2].toInt16();
        // One occupied side is enough to decide here, whereas anotherTablePlays asks for both.
        if (northSouth != 0 || eastWest != 0) {
            // With tables 1 to 10 and a shift of 1, table 10 takes its east-west pair from table 1
            // in this round. The north-south pair stays its own.
            pairs = {northSouth,
                     shift == 0 ? eastWest : grid.at(grid.shifted(table, shift), round)};
            break;
        }
        if (anotherTablePlays(section, table, round)) {
            pairs = {IdleTablePair, IdleTablePair};
            break;
        }
    }
    // Applied to the pairs after the shift, so that a phantom pair brought in from another table
    // is blanked too. A MissingPair of 0 means that there is none.
    if (missingPair != 0) {
        if (pairs.NSPair == missingPair)
            pairs.NSPair = 0;
        if (pairs.EWPair == missingPair)
            pairs.EWPair = 0;
    }
    // Comes last, so that east-west copies the final north-south value: a phantom north-south pair
    // gives 0 on both sides, and an idle table keeps its two 999 values.
    if (GetEWReturnHome())
        pairs.EWPair = pairs.NSPair;
    return pairs;
}

PairSeating FirstSeatingOfPair(SectionId section, int16_t table, int16_t round,
                               const QString& seat) {
    PairSeating seating;
    // The round for the log line: the one asked for, until the two-winner search finds the pair's
    // first round.
    int16_t loggedRound = round;
    try {
        const std::optional<int16_t> pair = pairAtSeat(section, table, round, seat);
        bool found = false;
        // Goes by Winners in the loaded section table and does not work it out from RoundData as
        // IsOneWinnerSection can. Any value but 1 takes the two-winner way.
        if (pair && RunningSession.SectionTable[section].Winners == 1) {
            // One winner: the pair may have started in either direction.
            db::Recordset first = OpenSession.SessionDatabase.openForwardOnly(
                QStringLiteral(R"(SELECT "Table", "NSPair" FROM "RoundData" WHERE "Section"=?
                                  AND ("NSPair"=? OR "EWPair"=?) ORDER BY "Round", "Table")"),
                {section.value, *pair, *pair});
            found = !first.eof();
            if (found) {
                seating.Table = first[0].toInt16();
                seating.Direction =
                    first[1].toInt16() == *pair ? QStringLiteral("NS") : QStringLiteral("EW");
            }
        } else if (pair) {
            // Two winners: the pair keeps its direction.
            db::Recordset first = OpenSession.SessionDatabase.openForwardOnly(
                QStringLiteral(R"(SELECT "Table", "Round" FROM "RoundData" WHERE "Section"=?
                                  AND "%1"=? ORDER BY "Round", "Table")")
                    .arg(isNorthSouthSeat(seat) ? "NSPair" : "EWPair"),
                {section.value, *pair});
            found = !first.eof();
            if (found) {
                seating.Table = first[0].toInt16();
                loggedRound = first[1].toInt16();
                seating.Direction =
                    isNorthSouthSeat(seat) ? QStringLiteral("NS") : QStringLiteral("EW");
                // Read before the direction is looked at, so an empty field also fails the search
                // for a north-south pair.
                const int16_t shift = sectionField(section, QStringLiteral("EWMoveBeforePlay"));
                if (seating.Direction == QLatin1String("EW") && shift != 0)
                    seating.Table = tableBeforeTheMove(section, loggedRound, *pair, shift);
            }
        }
        if (found) {
            // The player keeps the place within the pair while the direction may differ: "S", the
            // second seat, becomes "W" when the pair started east-west.
            seating.Seat = seating.Direction.at(isFirstSeat(seat) ? 0 : 1);
            seating.Section = section;
            return seating;
        }
        seating.Table = 0;
        seating.Direction.clear();
        // Error number 0 in the log line marks a pair that was not found, as opposed to a failed
        // query.
        logSeatingFailure("FirstSeatingOfPair", section, table, loggedRound, seat, 0, {});
    } catch (const TmError& error) {
        // A failure in the move correction comes after Table and Direction were filled, so the
        // returned seating can hold those two while Section and Seat are still empty.
        logSeatingFailure("FirstSeatingOfPair", section, table, loggedRound, seat, error.number(),
                          error.description());
    }
    return seating;
}

PairSeating GetStartSeatingOfTeamPair(SectionId section, int16_t table, int16_t round,
                                      const QString& seat) {
    // Answered before any query, so it needs neither the section table nor a movement.
    if (round == 0)
        return {section, table, {}, seat};
    try {
        db::Recordset seated = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "NSPair", "EWPair" FROM "RoundData" WHERE "Section"=?
                              AND "Table"=? AND "Round"=?)"),
            {section.value, table, round});
        if (seated.eof())
            return {};
        const int16_t pair = seated[isNorthSouthSeat(seat) ? 0 : 1].toInt16();
        // An unoccupied side has no start table; like a missing row, this gives the empty seating
        // without a log line.
        if (pair < 1)
            return {};
        // Asks without a section, so the result is the first round of the whole session, which can
        // lie before the first round of this section.
        const int16_t firstRound =
            GetFirstRound(RunningSession.SectionTable[section].GUID, SectionId());
        const bool acrossTheField = GetPairsMoveAcrossField();
        // When several tables match, the lowest section and then the lowest table wins. The
        // optional section condition and its parameter are left out together, because the number
        // of placeholders must match the list.
        db::Recordset start = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "Section", "Table" FROM "RoundData" WHERE "Round"=?
                              AND "NSPair"=? %1 ORDER BY "Section", "Table")")
                .arg(acrossTheField ? QString() : QStringLiteral(R"(AND "Section"=?)")),
            acrossTheField ? db::Params{firstRound, pair}
                           : db::Params{firstRound, pair, section.value});
        if (start.eof())
            return {};
        // Direction stays empty and the seat letter is the one passed in, even if it is an
        // east-west seat.
        return {SectionId(start[0].toInt16()), start[1].toInt16(), {}, seat};
    } catch (const TmError& error) {
        logSeatingFailure("GetStartSeatingOfTeamPair", section, table, round, seat, error.number(),
                          error.description());
        return {};
    }
}

int16_t GetFirstRound(const QString& sessionGuid, SectionId section) {
    const bool oneSection = section.value > 0;
    db::Params params{sessionGuid};
    // The order matters: the section condition stands behind the GUID in the query, so its value
    // must be second.
    if (oneSection)
        params.append(section.value);
    // A round counts as soon as one side is occupied; rows with 0 on both sides are left out. The
    // lowest is then the first row in round order.
    return OpenSession.SessionDatabase
        .lookup(QStringLiteral(R"(SELECT "RoundData"."Round" FROM "RoundData"
                   INNER JOIN "Section" ON "RoundData"."Section"="Section"."ID"
                   INNER JOIN "Session" ON "Section"."Session"="Session"."ID"
                   WHERE "Session"."GUID"=? AND NOT ("RoundData"."NSPair"=0 AND
                   "RoundData"."EWPair"=0) %1 ORDER BY "RoundData"."Round" LIMIT 1)")
                    .arg(oneSection ? QStringLiteral(R"(AND "RoundData"."Section"=?)") : QString()),
                params)
        .toInt16();
}

} // namespace tally
