/*
 * Loads the groups of a session from the database and keeps the state that scoring and ranking
 * share. GetNumberOfGroups comes first: it reads groups, sections and results, works out the tops
 * and registers the pairs seated in round 1. Process then scores group by group, adding to the
 * totals of those pairs, and AssignRankNumbers turns the totals into ranks. Section facts are
 * looked up once and kept, because the key of a pair depends on them.
 */
#include "scoring/Publish.h"

#include "common/ValueCrypto.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"

#include <algorithm>
#include <utility>

namespace tally {

namespace {

// The columns of a result row that the scoring reads; the group is the table's.
const QString kRowColumns = QStringLiteral(
    R"(u."ID", u."Section", u."Table", u."Round", u."Board", u."PairNS", u."PairEW", u."NS/EW",
       u."Contract", u."Result", u."Remarks", u."SuspiciousContract")");

// Reads by position, so the numbers here must follow the order of kRowColumns; a column put in the
// middle there shifts all those after it.
ScoreRow readRow(const db::Recordset& rows) {
    ScoreRow row;
    row.ID = rows[0].toInt32();
    row.Section = rows[1].toInt16();
    row.Table = rows[2].toInt16();
    row.Round = rows[3].toInt16();
    row.Board = rows[4].toInt16();
    row.PairNS = rows[5].toInt16();
    row.PairEW = rows[6].toInt16();
    row.Direction = rows[7].toText();
    row.Contract = rows[8].toText();
    row.Result = rows[9].toText();
    row.Remarks = rows[10].toText();
    row.SuspiciousContract = rows[11].toInt16();
    return row;
}

// Valid numbers run from 1 to MaxGroups. Callers rely on this before they use the number less one
// as an index.
void checkGroupId(int id, const QString& source) {
    if (id < 1 || id > cPublish::MaxGroups)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: group %1").arg(id), source);
}

} // namespace

// The seats of every group's first rounds and the names of their players, each table read once
// for the whole load rather than once a section. A section's tables may lie in several groups:
// everything is kept by group and section.
struct cPublish::FirstRounds {
    // One table in round 1. A pair number of 0 means that no pair sits in that direction, and
    // GetPairNames passes over it.
    struct Seats {
        int16_t table = 0;
        int32_t ns = 0;
        int32_t ew = 0;
    };

    explicit FirstRounds(db::Database& database) {
        // PlayerNumbers does not hold the group, so the join with Tables supplies it. The rowid
        // order is what makes the first row met for a seat the earliest one stored.
        db::Recordset players = database.openForwardOnly(
            QStringLiteral(R"(SELECT t."Group", p."Section", p."Table", p."Direction", p."Name"
                              FROM "PlayerNumbers" p INNER JOIN "Tables" t
                              ON t."Table"=p."Table" AND t."Section"=p."Section"
                              ORDER BY p.rowid)"));
        for (; !players.eof(); players.moveNext()) {
            const QString seat = key(players[0].toInt16(), players[1].toInt16(),
                                     players[2].toText(), players[3].toText().toUpper());
            // The first player row of each seat counts (numbers entered every round give
            // several).
            if (!names.contains(seat))
                names.insert(seat, players[4]);
        }
        // The order by table carries over into each section's list, and from there into the order
        // in which pairs are registered.
        db::Recordset rounds = database.openForwardOnly(
            QStringLiteral(R"(SELECT t."Group", r."Section", r."Table", r."NSPair", r."EWPair"
                              FROM "RoundData" r INNER JOIN "Tables" t
                              ON t."Table"=r."Table" AND t."Section"=r."Section"
                              WHERE r."Round"=1 ORDER BY r."Table")"));
        for (; !rounds.eof(); rounds.moveNext())
            seats[{rounds[0].toInt16(), rounds[1].toInt16()}].push_back(
                {rounds[2].toInt16(), rounds[3].toInt32(), rounds[4].toInt32()});
    }

    // The separators keep neighbouring numbers apart: group 1, section 12 gives "1/12/..." while
    // group 11, section 2 gives "11/2/...".
    static QString key(int16_t group, int16_t section, const QString& table, const QString& seat) {
        return QString::number(group) + u'/' + QString::number(section) + u'/' + table + u'/' +
               seat;
    }
    // The name of the seat's player, "Unknown" when nobody is entered there.
    QString name(int16_t group, int16_t section, int16_t table, const char* seat) const {
        const db::Value stored = names.value(
            key(group, section, QString::number(table), QLatin1String(seat)), db::Value());
        // Names are kept as stored and decrypted here, on lookup. A seat without a row and a seat
        // with a null name both arrive as null.
        return stored.isNull() ? QStringLiteral("Unknown") : DecryptText(stored.toText());
    }

    QHash<QString, db::Value> names;
    std::map<std::pair<int16_t, int16_t>, std::vector<Seats>> seats; // in table order
};

void cPublish::GetNumberOfGroups() {
    // A second load would append the same sections and rows to the groups again, so it is refused.
    if (!m_groupOrder.empty())
        throw TmError(457,
                      QStringLiteral("This key is already associated with an element of "
                                     "this collection: the groups are loaded"),
                      QStringLiteral("GetNumberOfGroups"));
    db::Recordset sections = m_database.openForwardOnly(QStringLiteral(
        R"(SELECT DISTINCT "Group", "Section" FROM "Tables" ORDER BY "Group", "Section")"));
    for (; !sections.eof(); sections.moveNext()) {
        const int16_t id = sections[0].toInt16();
        // Tested before m_groups[id] below creates the entry; afterwards a new group could no
        // longer be told from a known one.
        if (m_groups.find(id) == m_groups.end()) {
            // The limit is on the number of groups, whatever their ids. Checking MaxGroups + 1 is
            // certain to raise the error.
            if (m_groupOrder.size() == size_t(MaxGroups))
                checkGroupId(MaxGroups + 1, QStringLiteral("GetNumberOfGroups"));
            m_groupOrder.push_back(id);
        }
        m_groups[id].sections.push_back(sections[1].toInt16());
    }
    if (m_groupOrder.empty())
        return;

    // Every group's rows in one read. With one group every current result is its own, whatever
    // table it came from.
    const bool oneGroup = m_groupOrder.size() == 1;
    // ProcessAllScores takes each run of rows with the same board number as one board, so the
    // order by board is essential. The joined query leaves out results whose table is not in
    // Tables; the query for a single group keeps them.
    db::Recordset rows = m_database.openForwardOnly(
        oneGroup ? QStringLiteral(R"(SELECT %1 FROM "ScoreUpload" u ORDER BY u."Board", u."ID")")
                       .arg(kRowColumns)
                 : QStringLiteral(R"(SELECT %1, t."Group" FROM "ScoreUpload" u
                      INNER JOIN "Tables" t ON t."Table"=u."Table" AND t."Section"=u."Section"
                      ORDER BY u."Board", u."ID")")
                       .arg(kRowColumns));
    for (; !rows.eof(); rows.moveNext()) {
        // The group is column 12, after the twelve of kRowColumns, and exists only in the joined
        // query.
        const auto found = m_groups.find(oneGroup ? m_groupOrder.front() : rows[12].toInt16());
        found->second.rows.push_back(readRow(rows));
    }

    const FirstRounds firstRounds(m_database);
    // The rows must be complete by now, since the tops are worked out from them. Pairs are
    // registered by group, section and table, and this order later decides ties in
    // AssignRankNumbers.
    for (const int16_t id : m_groupOrder) {
        Group& loaded = m_groups[id];
        loaded.tops = BoardTops(loaded.rows);
        loaded.top = MaximumTop(loaded.tops);
        for (const int16_t section : loaded.sections)
            GetPairNames(id, section, firstRounds);
    }
}

// Positions count from 1. With groups 2 and 5 loaded, position 2 gives 5 and position 3 gives 0,
// which is never a valid group number for checkGroupId.
int16_t cPublish::GroupNumber(int position) const {
    checkGroupId(position, QStringLiteral("GroupNumber"));
    return size_t(position) <= m_groupOrder.size() ? m_groupOrder[size_t(position - 1)] : 0;
}

const cPublish::Group& cPublish::group(int16_t id) const {
    const auto found = m_groups.find(id);
    if (found == m_groups.end())
        throw TmError(
            ErrorNumber::InvalidArgument,
            QStringLiteral("Invalid procedure call or argument: group %1 not loaded").arg(id),
            QStringLiteral("cPublish"));
    return found->second;
}

const std::vector<ScoreRow>& cPublish::rsBoards(int16_t group) const {
    return this->group(group).rows;
}

const std::vector<BoardTop>& cPublish::rsTops(int16_t group) const {
    return this->group(group).tops;
}

int16_t cPublish::topMax(int16_t group) const {
    return this->group(group).top;
}

std::vector<ScoreRow> cPublish::rsFilteredBoards(int16_t group, int16_t board) const {
    return FilterField(rsBoards(group), board, false, true);
}

// The first section by ID with a type other than 0 decides for the whole group: types 0, 2, 1 give
// 2. When no section has one the method is 0. The result is also stored, for ScoreMethodOfGroup to
// return without a query.
int16_t cPublish::GetScoreMethodForGroup(int16_t group) {
    checkGroupId(group, QStringLiteral("GetScoreMethodForGroup"));
    db::Recordset sections =
        m_database.openForwardOnly(QStringLiteral(R"(SELECT s."ScoringType" FROM "Section" s
                          WHERE s."ID" IN (SELECT "Section" FROM "Tables" WHERE "Group"=?)
                          ORDER BY s."ID")"),
                                   {group});
    int16_t method = 0;
    for (; method == 0 && !sections.eof(); sections.moveNext())
        method = sections[0].toInt16();
    m_groupMethods[size_t(group - 1)] = method;
    return method;
}

// Gives what GetScoreMethodForGroup last stored for the group, so that must have run before,
// directly or through Process.
int16_t cPublish::ScoreMethodOfGroup(int16_t group) const {
    checkGroupId(group, QStringLiteral("ScoreMethodOfGroup"));
    return m_groupMethods[size_t(group - 1)];
}

// Scoring adds to the pairs' totals and appends board results, so a second run over the same pairs
// would count every board twice.
void cPublish::Process() {
    for (const int16_t id : m_groupOrder)
        ProcessAllScores(id);
}

// Use the reference before asking for another section, as a new entry goes into the same
// container.
const cPublish::SectionFacts& cPublish::sectionFacts(int16_t section) {
    auto found = m_sections.find(section);
    if (found == m_sections.end()) {
        // The section table worked the movement out when it was loaded; only a section it does
        // not know yet is looked at again (reading its movement is the dearest part of a load).
        const SectionEntry& entry = RunningSession.SectionTable[section];
        const bool oneWinner =
            entry.Winners != 0 ? entry.Winners == 1 : IsOneWinnerSection(section);
        found = m_sections.insert(section, {entry.Letter, entry.GUID, oneWinner});
    }
    return *found;
}

// Section letter "A" and pair 5 give "A5NS" or "A5EW", but "A5" for either direction in a
// one-winner section, where a pair has one total wherever it sits.
QString cPublish::pairKey(int16_t section, int pair, const QString& direction) {
    const SectionFacts& facts = sectionFacts(section);
    return facts.letter + QString::number(pair) + (facts.oneWinner ? QString() : direction);
}

void cPublish::AddPairInfo(int16_t group, int16_t section, int32_t pair, const QString& firstName,
                           const QString& secondName, const QString& direction) {
    const SectionFacts& facts = sectionFacts(section);
    cPairInfo info;
    // pairKey asks for the same section, which is already kept, so nothing is inserted while facts
    // is in use.
    info.Key = pairKey(section, pair, direction);
    info.GroupId = group;
    info.GroupDirection = facts.oneWinner ? QString() : direction;
    info.SectionId = section;
    info.PairID = pair;
    info.PairName = firstName + QStringLiteral(" - ") + secondName;
    info.SessionGUID = facts.guid;
    m_pairs.add(std::move(info)); // a pair registered before keeps its place and names
}

void cPublish::GetPairNames(int16_t group, int16_t section, const FirstRounds& firstRounds) {
    const auto found = firstRounds.seats.find({group, section});
    // A section without round 1 data registers nobody here; recordRow adds its pairs when their
    // first result is scored.
    if (found == firstRounds.seats.end())
        return;
    for (const FirstRounds::Seats& seats : found->second) {
        const auto nameAt = [&](const char* seat) {
            return firstRounds.name(group, section, seats.table, seat);
        };
        if (seats.ns != 0)
            AddPairInfo(group, section, seats.ns, nameAt("N"), nameAt("S"), QStringLiteral("NS"));
        if (seats.ew != 0)
            AddPairInfo(group, section, seats.ew, nameAt("E"), nameAt("W"), QStringLiteral("EW"));
    }
}

// An empty direction selects the pairs of one-winner sections. m_scoreMethod must hold this
// group's method at the call; ProcessAllScores leaves it at that of the group scored last.
void cPublish::AssignRankNumbers(int16_t group, const QString& direction) {
    std::vector<cPairInfo*> unranked;
    for (cPairInfo& pair : m_pairs.items()) {
        if (pair.GroupDirection != direction || pair.GroupId != group)
            continue;
        SetRankingValue(pair, m_scoreMethod);
        // Pointers are sorted, not the pairs, because the collection's hashes refer to positions
        // that must not change.
        unranked.push_back(&pair);
    }
    // Ranking values are exact fractions: equal scores are a true tie, however their totals
    // were added up, and a pair that comes first in colPairs wins it.
    std::stable_sort(unranked.begin(), unranked.end(),
                     [](const cPairInfo* a, const cPairInfo* b) { return RanksAhead(*a, *b); });
    int16_t rank = 0;
    // Tied pairs still get different numbers: values 60, 55 and 55 are ranked 1, 2 and 3.
    for (cPairInfo* pair : unranked)
        pair->RankNumber = ++rank;
}

} // namespace tally
