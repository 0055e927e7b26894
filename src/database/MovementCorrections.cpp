/*
 * Works out corrections to a session's movement from the first rounds in RoundData, section by
 * section. One pass compares the pair numbers of round 1 and updates the section's stored
 * east-west offset; the other looks for a pair that plays in round 2 but not in round 1 and writes
 * it into the empty rows of round 1. Both work on the open session database, so rows filled by the
 * second pass count in the first when that runs later. The remaining functions check for received
 * results and test contract and remark texts.
 */
#include "database/MovementCorrections.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <map>
#include <optional>
#include <vector>

namespace tally {

using db::Database;
using db::Recordset;

namespace {

// Limits the pair difference accepted for an offset and sizes the presence marks, whose indexes
// run from 0 to 4095.
constexpr int HighestPair = 4095;

std::vector<int16_t> sectionNumbers(Database& database) {
    std::vector<int16_t> sections;
    Recordset rows =
        database.openForwardOnly(QStringLiteral(R"(SELECT "ID" FROM "Section" ORDER BY "ID")"));
    for (; !rows.eof(); rows.moveNext())
        sections.push_back(rows[0].toInt16());
    return sections;
}

// --- The east-west move before play ---

// The offset to store for the section, or nothing when its movement does not call for one.
std::optional<int> eastWestMove(Database& database, int16_t section) {
    int ownTable = 0;
    int otherTable = 0;
    int firstEastWest = 0;
    std::map<int, int> differences; // count by NSPair - EWPair, the lowest difference first
    Recordset rows = database.openForwardOnly(
        QStringLiteral(R"(SELECT "Table", "NSPair", "EWPair" FROM "RoundData"
                          WHERE "Section"=? AND "Round"=1 ORDER BY "Table")"),
        {section});
    for (; !rows.eof(); rows.moveNext()) {
        const int table = rows[0].toInt16();
        const int ns = rows[1].toInt16();
        const int ew = rows[2].toInt16();
        // A row whose north-south pair differs from its table number counts against the share
        // tested below, and so does an empty row, with pair 0 at table 3 for example.
        ++(ns == table ? ownTable : otherTable);
        if (ns != 0 && ew != 0) {
            const int difference = ns - ew;
            if (difference < -HighestPair || difference > HighestPair)
                throw TmError(ErrorNumber::SubscriptOutOfRange,
                              QStringLiteral("Pair difference %1 at table %2 in round 1 is "
                                             "outside -4095 to 4095")
                                  .arg(difference)
                                  .arg(table));
            ++differences[difference];
        }
        // Rows come in table order, so this keeps the east-west pair of the lowest table that has
        // one; zeros are passed over.
        if (firstEastWest == 0)
            firstEastWest = ew;
    }
    // Without rows the share below would be 0/0, and as NaN is not less than 0.7 the section would
    // go on as if it matched. The error is logged for the section instead.
    if (ownTable + otherTable == 0)
        throw TmError(ErrorNumber::DivisionByZero, QStringLiteral("No rows in round 1"));
    // At least 70% of the tables must have the north-south pair of their own number: 7 of 10 go
    // on, 6 of 9 (0.67) stop here.
    if (double(ownTable) / double(ownTable + otherTable) < 0.7)
        return std::nullopt;

    // The most frequent difference wins, and a tie goes to the lowest, because the map is in
    // ascending order and a later one must have a higher count. North-south 1, 2, 3, 4 against
    // east-west 3, 4, 1, 2 gives -2, -2, 2, 2, so the result is -2.
    int best = 0;
    int bestCount = 0;
    for (const auto& [difference, count] : differences) {
        if (count > bestCount) {
            best = difference;
            bestCount = count;
        }
    }
    // The east-west pairs must be numbered like the north-south ones for an offset to mean a
    // move of tables.
    const bool sameRange = database
                               .lookup(QStringLiteral(R"(SELECT count(*) FROM "RoundData"
                                      WHERE "Section"=? AND "NSPair"=?)"),
                                       {section, firstEastWest})
                               .toInt32() > 0;
    // The count above covers every round of the section. With north-south pairs 1 to 8 and
    // east-west pairs 11 to 18, pair 11 is not found north-south and no offset is given.
    if (!sameRange)
        return std::nullopt;
    return best;
}

// The line keeps its fixed form; the section that could not be worked out, when there is one,
// follows the description.
void logMoveFailure(const TmError& error, const QString& where = {}) {
    WriteLogLine(QStringLiteral("\\ErrLog.log"),
                 QStringLiteral("Proc=CalculateEWMoveBeforePlay; ErrNr=") +
                     QString::number(error.number()) + QStringLiteral("; ErrDesc=") +
                     error.description() + where);
}

// --- The sit-out pair ---

enum class Side { Both, NorthSouth, EastWest };

// The pairs that play rounds 1 and 2 of a section on one side (or both), and the lowest and
// highest of them.
class RoundPresence {
public:
    // False when a round has no row with both pairs, or a pair beyond the usable numbers: then
    // there is nothing to compare.
    bool read(Database& database, int16_t section, Side side) {
        // Both rounds update the same lowest and highest pair, so the span searched by sitout()
        // covers the pairs of either round.
        for (int round = 1; round <= 2; ++round) {
            std::vector<bool>& marks = round == 1 ? m_round1 : m_round2;
            Recordset rows = database.openForwardOnly(
                QStringLiteral(R"(SELECT "NSPair", "EWPair" FROM "RoundData" WHERE "Section"=?
                                  AND "Round"=? AND "NSPair"<>0 AND "EWPair"<>0)"),
                {section, round});
            if (rows.eof())
                return false;
            for (; !rows.eof(); rows.moveNext()) {
                if (side != Side::EastWest && !mark(marks, rows[0].toInt32()))
                    return false;
                if (side != Side::NorthSouth && !mark(marks, rows[1].toInt32()))
                    return false;
            }
        }
        return true;
    }

    // The lowest pair that plays round 2 but not round 1.
    std::optional<int> sitout() const {
        // Round 1 with pairs 1 to 4 and round 2 with 1, 2, 5 and 6 gives 5.
        for (int pair = m_lowest; pair <= m_highest; ++pair)
            if (m_round2[size_t(pair)] && !m_round1[size_t(pair)])
                return pair;
        return std::nullopt;
    }

private:
    // The range must be checked before the mark is set, since the vector's [] does not check its
    // index.
    bool mark(std::vector<bool>& marks, int pair) {
        if (pair < 0 || pair > HighestPair)
            return false;
        marks[size_t(pair)] = true;
        m_lowest = std::min(m_lowest, pair);
        m_highest = std::max(m_highest, pair);
        return true;
    }

    std::vector<bool> m_round1 = std::vector<bool>(HighestPair + 1, false);
    std::vector<bool> m_round2 = std::vector<bool>(HighestPair + 1, false);
    // The start values are reversed so that the first mark sets both: pair 5 gives min(4095, 5)
    // and max(0, 5).
    int m_lowest = HighestPair;
    int m_highest = 0;
};

std::optional<int> sitoutPair(Database& database, int16_t section, Side side) {
    // Marks are not cleared between reads, so each search needs a new object.
    RoundPresence presence;
    if (!presence.read(database, section, side))
        return std::nullopt;
    return presence.sitout();
}

// Gives the same pair to every round 1 row of the section that has neither pair; the other column
// stays 0.
void fillEmptyRoundOneRows(Database& database, int16_t section, const QString& field, int pair) {
    database.execute(QStringLiteral(R"(UPDATE "RoundData" SET "%1"=? WHERE "Section"=?
                                       AND "Round"=1 AND "NSPair"=0 AND "EWPair"=0)")
                         .arg(field),
                     {pair, section});
}

// The log text of the section after "Sitout analysis for section X: ".
QString analyseSection(Database& database, int16_t section) {
    const bool hasEmptyRow =
        database
            .lookup(QStringLiteral(R"(SELECT count(*) FROM "RoundData" WHERE "Section"=?
                                      AND "Round"=1 AND "NSPair"=0 AND "EWPair"=0)"),
                    {section})
            .toInt32() > 0;
    // With no empty row there is nowhere to store a pair, so the rounds are not compared.
    if (!hasEmptyRow)
        return QStringLiteral("no sitout found");
    const bool oneWinner = SessionSections::current().isOneWinnerSection(section);
    QString text = oneWinner ? QStringLiteral("1 winner, ") : QStringLiteral("2 winners, ");
    // With one winner a pair counts as present on either side, and the one search stores its pair
    // as NSPair. With two winners north-south is searched first, then east-west, each from its own
    // column and stored there.
    const struct {
        Side side;
        const char* field;
        const char* label;
    } searches[] = {{oneWinner ? Side::Both : Side::NorthSouth, "NSPair", "pair NS -> "},
                    {Side::EastWest, "EWPair", "pair EW -> "}};
    for (const auto& search : searches) {
        if (const auto pair = sitoutPair(database, section, search.side)) {
            // The first pair found ends the analysis. Once it is stored the rows are no longer
            // empty, so a second fill would match nothing.
            fillEmptyRoundOneRows(database, section, QLatin1String(search.field), *pair);
            return text + QLatin1String(search.label) + QString::number(*pair);
        }
        if (oneWinner)
            break;
    }
    return text + QStringLiteral("no sitout found");
}

} // namespace

// A result counts when its section and table are in Tables and that row's ComputerID meets the
// served-tables condition. The condition's parameters are the only ones in the statement, so they
// are passed on as they are.
bool HasReceivedResults() {
    const SqlCondition served = ServedTablesCondition(QStringLiteral(R"("Tables"."ComputerID")"));
    return OpenSession.SessionDatabase
        .lookup(QStringLiteral(R"(SELECT EXISTS(SELECT 1 FROM "ReceivedData" INNER JOIN "Tables"
                                  ON "ReceivedData"."Table"="Tables"."Table"
                                  AND "ReceivedData"."Section"="Tables"."Section"
                                  WHERE )") +
                    served.sql + QLatin1Char(')'),
                served.params)
        .toBool();
}

void CalculateEWMoveBeforePlay() {
    Database& database = OpenSession.SessionDatabase;
    try {
        for (const int16_t section : sectionNumbers(database)) {
            // The inner try keeps a failure within its section: it is logged with the section
            // number and the next one is still worked out. The outer one catches a failure to read
            // the section list.
            try {
                if (SessionSections::current().isOneWinnerSection(section))
                    continue;
                const std::optional<int> move = eastWestMove(database, section);
                if (!move)
                    continue;
                // A section without a stored move (empty) is left so.
                const db::Value stored = database.lookup(
                    QStringLiteral(R"(SELECT "EWMoveBeforePlay" FROM "Section" WHERE "ID"=?)"),
                    {section});
                // The row is written only when the offset differs, so a section that is already
                // right causes no update.
                if (!stored.isNull() && stored.toInt32() != *move)
                    database.execute(
                        QStringLiteral(R"(UPDATE "Section" SET "EWMoveBeforePlay"=? WHERE "ID"=?)"),
                        {*move, section});
            } catch (const TmError& error) {
                logMoveFailure(error, QStringLiteral(" (section %1)").arg(section));
            }
        }
    } catch (const TmError& error) {
        logMoveFailure(error);
    }
}

// Errors are not caught here: one that is raised in a section ends the pass and reaches the
// caller, with the later sections not analysed.
void AnalyseSitouts() {
    Database& database = OpenSession.SessionDatabase;
    for (const int16_t section : sectionNumbers(database)) {
        const QString letter = SessionSections::current().letterOf(section);
        WriteProgramLog(QStringLiteral("Sitout analysis for section ") + letter +
                        QStringLiteral(": ") + analyseSection(database, section));
    }
}

bool IsValidContractLevel(const QString& contract) {
    if (contract == QLatin1String("PASS"))
        return true;
    // Val reads the number at the start of the text: "4H" gives 4 and is valid, "8S" is not, and
    // an empty text gives 0 and fails.
    const double level = Val(contract);
    return level >= 1 && level <= 7;
}

bool IsAdjustedScoreResult(const QString& contract, const QString& remarks) {
    static const QStringList adjusted = {"40%-40%", "40%-50%", "40%-60%", "50%-40%", "50%-50%",
                                         "50%-60%", "60%-40%", "60%-50%", "60%-60%"};
    // The remark must equal a listed text exactly, and a contract rules it out: "60%-40%" counts
    // with an empty contract but not with "4H".
    return contract.isEmpty() && adjusted.contains(remarks);
}

} // namespace tally
