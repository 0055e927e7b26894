/*
 * Builds the lists of text items that describe a session to the app server: sections, players,
 * movement, hand records and board analyses. Each list is read from the open session database by
 * session GUID, where section 0 means the whole session and a table or board narrows the choice
 * within one section. Section letters come from RunningSession, and neither they nor the
 * one-winner check take the GUID, so the running session has to be the one asked for. Sides are
 * written as "-" in one-winner sections. CurrentBoardAnalyses goes the other way, from existing
 * items back to the database for fresh ones.
 */
#include "appserver/AppItemCollections.h"

#include "common/ValueCrypto.h"
#include "database/DatabaseUtilities.h"
#include "database/DealRows.h"
#include "database/SessionHandle.h"
#include "platform/db/Database.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/RequiredValue.h"

#include <QSet>
#include <QStringList>
#include <array>
#include <map>
#include <tuple>

namespace tally {

namespace {

// The rows of one table that belong to the session, joined through its sections; `alias` names
// the table in the filter, which narrows to the section and then to `second` (a table or a
// board) when they are given.
struct SessionFilter {
    // The SQL from FROM up to the last condition. Callers put their SELECT in front and may add
    // further AND conditions and an ORDER BY behind.
    QString from;
    // The values for the question marks in `from`, in the same order; a condition added later
    // needs its value after these.
    db::Params params;
};

// `second` counts only within a section: (0, 5) gives the whole session, (2, 0) all of section 2
// and (2, 5) just table or board 5 of section 2. Table and field names go into the text because
// SQL parameters can stand for values but not for names.
SessionFilter sessionRows(const QString& table, const QString& sessionGuid, int16_t section,
                          const QString& secondField, int16_t second) {
    SessionFilter filter;
    filter.from = QStringLiteral(R"(FROM "%1" t INNER JOIN "Section" s ON t."Section"=s."ID" )"
                                 R"(INNER JOIN "Session" ss ON s."Session"=ss."ID" )"
                                 R"(WHERE ss."GUID"=?)")
                      .arg(table);
    filter.params << sessionGuid;
    if (section != 0) {
        filter.from += QStringLiteral(R"( AND t."Section"=?)");
        filter.params << section;
        if (second != 0) {
            filter.from += QStringLiteral(R"( AND t."%1"=?)").arg(secondField);
            filter.params << second;
        }
    }
    return filter;
}

// The session's rows of a table with a row per board (the deals, their analyses), narrowed to
// the section and board when given, in section and board order.
db::Recordset openBoardRows(const QString& table, const QString& sessionGuid, int16_t section,
                            int16_t board) {
    const SessionFilter filter =
        sessionRows(table, sessionGuid, section, QStringLiteral("Board"), board);
    return OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral("SELECT t.* ") + filter.from +
            QStringLiteral(R"( ORDER BY t."Section", t."Board")"),
        filter.params);
}

// A one-winner section ranks its pairs in one list, so a pair is known by its number alone and its
// side is given as "-".
QString sideOf(bool oneWinner, const QString& side) {
    return oneWinner ? QStringLiteral("-") : side;
}

// Whether a section plays a one-winner movement, asked once per section and call.
class WinnerCache {
public:
    bool oneWinner(int16_t section) {
        const auto found = m_known.find(section);
        if (found != m_known.end())
            return found->second;
        const bool oneWinner = IsOneWinnerSection(section);
        m_known.emplace(section, oneWinner);
        return oneWinner;
    }

private:
    std::map<int16_t, bool> m_known;
};

// What was last entered at a seat.
struct SeatEntry {
    // Readable text: the table holds the name encrypted, and SeatLookup decrypts it while reading.
    QString name;
    QString number;
};

// The values are positions in the letter array of SeatLookup::seatOf, so the two orders must
// change together.
enum Seat { North, South, East, West };

// Every seat of the session that has a PlayerNumbers row, read in one pass; a later row for a
// seat replaces an earlier one, so the row entered last wins.
class SeatLookup {
public:
    SeatLookup(const QString& sessionGuid, int16_t section, int16_t table) {
        const SessionFilter filter = sessionRows(QStringLiteral("PlayerNumbers"), sessionGuid,
                                                 section, QStringLiteral("Table"), table);
        // Sorting by rowid within a table makes the newest row come last, which the overwriting in
        // m_seats depends on.
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(
                R"(SELECT t."Section", t."Table", t."Direction", t."Number", t."Name" )") +
                filter.from + QStringLiteral(R"( ORDER BY t."Section", t."Table", t.rowid)"),
            filter.params);
        for (; !rows.eof(); rows.moveNext()) {
            const int seat = seatOf(rows[2].toText());
            if (seat < 0)
                continue; // no seat of a table: the intake writes only the four letters
            const int16_t rowSection = Required(rows[0], QStringLiteral("Section")).toInt16();
            const int16_t rowTable = Required(rows[1], QStringLiteral("Table")).toInt16();
            m_seats[{rowSection, rowTable, seat}] = {DecryptText(rows[4].toText()),
                                                     rows[3].toText()};
        }
    }

    // A seat without a row gives an empty name and number instead of an error, so a pair is listed
    // before its players are entered.
    SeatEntry at(int16_t section, int16_t table, Seat seat) const {
        const auto found = m_seats.find({section, table, int(seat)});
        return found == m_seats.end() ? SeatEntry{} : found->second;
    }

private:
    static int seatOf(const QString& direction) {
        static const std::array<QString, 4> letters = {QStringLiteral("N"), QStringLiteral("S"),
                                                       QStringLiteral("E"), QStringLiteral("W")};
        for (size_t seat = 0; seat < letters.size(); ++seat)
            if (direction == letters[seat])
                return int(seat);
        return -1;
    }

    // Keyed by section, table and seat, because one lookup may cover several sections that use the
    // same table numbers.
    std::map<std::tuple<int16_t, int16_t, int>, SeatEntry> m_seats;
};

} // namespace

AppItemList GetSectionCollection(const QString& sessionGuid, int16_t section) {
    QString sql = QStringLiteral(R"(SELECT s."ID", s."ScoringType" FROM "Section" s )"
                                 R"(INNER JOIN "Session" ss ON s."Session"=ss."ID" )"
                                 R"(WHERE ss."GUID"=?)");
    db::Params params{sessionGuid};
    if (section != 0) {
        sql += QStringLiteral(R"( AND s."ID"=?)");
        params << section;
    }
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        sql + QStringLiteral(R"( ORDER BY s."ID")"), params);
    AppItemList items;
    for (; !rows.eof(); rows.moveNext()) {
        const int16_t id = rows[0].toInt16();
        AppItem item(AppItemKind::Section);
        item.set(QStringLiteral("SectionNo"), QString::number(id));
        // SectionTable is indexed by the section's database ID, so it must already hold the
        // sections of this session.
        item.set(QStringLiteral("SectionLetters"), RunningSession.SectionTable[id].Letter);
        item.set(QStringLiteral("ScoringGroup"), QString::number(GetGroupOfSection(id)));
        item.set(QStringLiteral("WinnerCount"),
                 IsOneWinnerSection(id) ? QStringLiteral("1") : QStringLiteral("2"));
        item.set(QStringLiteral("ScoringKind"),
                 Required(rows[1], QStringLiteral("ScoringType")).toText());
        items.append(item);
    }
    return items;
}

// Players are entered by seat, not by pair, so the pairs of the first round tell who sits where.
// Table 3 with pair 3 North-South and pair 11 East-West gives four items: North and South as
// players 1 and 2 of pair 3, then East and West as players 1 and 2 of pair 11.
AppItemList GetPlayerCollection(const QString& sessionGuid, int16_t section, int16_t table) {
    if (section == 0)
        table = 0;
    const SeatLookup seats(sessionGuid, section, table);
    const int16_t firstRound = GetFirstRound(sessionGuid, SectionId(section));

    const SessionFilter filter = sessionRows(QStringLiteral("RoundData"), sessionGuid, section,
                                             QStringLiteral("Table"), table);
    // The round's question mark follows those of the filter, so its value is appended after the
    // filter's values. Rows without a pair on either side are empty tables and are left out.
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT t."Section", t."Table", t."NSPair", t."EWPair" )") + filter.from +
            QStringLiteral(R"( AND t."Round"=? AND NOT (t."NSPair"=0 AND t."EWPair"=0))"
                           R"( ORDER BY t."Section", t."Round", t."Table")"),
        filter.params + db::Params{QVariant(firstRound)});

    WinnerCache winners;
    AppItemList items;
    // Adds both players of a pair, `first` as player 1 and `second` as player 2, even when nothing
    // was entered at their seats.
    const auto addPair = [&](int16_t rowSection, int16_t rowTable, int16_t pair,
                             const QString& side, Seat first, Seat second) {
        const bool oneWinner = winners.oneWinner(rowSection);
        for (const Seat seat : {first, second}) {
            const SeatEntry entry = seats.at(rowSection, rowTable, seat);
            AppItem item(AppItemKind::Player);
            item.set(QStringLiteral("SectionNo"), QString::number(rowSection));
            item.set(QStringLiteral("PairNo"), QString::number(pair));
            item.set(QStringLiteral("PairSide"), sideOf(oneWinner, side));
            item.set(QStringLiteral("PlayerInPair"),
                     seat == first ? QStringLiteral("1") : QStringLiteral("2"));
            item.set(QStringLiteral("PlayerName"), entry.name);
            item.set(QStringLiteral("PlayerNo"), entry.number);
            items.append(item);
        }
    };
    for (; !rows.eof(); rows.moveNext()) {
        const int16_t rowSection = Required(rows[0], QStringLiteral("Section")).toInt16();
        const int16_t rowTable = Required(rows[1], QStringLiteral("Table")).toInt16();
        const int16_t nsPair = rows[2].toInt16();
        const int16_t ewPair = rows[3].toInt16();
        // Pair 0 means that nobody sits on that side: pair 5 against 0 gives the two players of
        // pair 5 and no more.
        if (nsPair != 0)
            addPair(rowSection, rowTable, nsPair, QStringLiteral("NS"), North, South);
        if (ewPair != 0)
            addPair(rowSection, rowTable, ewPair, QStringLiteral("EW"), East, West);
    }
    return items;
}

// Custom boards win and are passed on as they stand. Otherwise the range is written out: 5 and 7
// give "5,6,7". A high board below the low one counts as the low one, so 5 and 0 give "5".
QString GetBoardListText(int16_t lowBoard, int16_t highBoard, const QString& customBoards) {
    if (!customBoards.isEmpty())
        return customBoards;
    QStringList boards;
    // The counter is an int so that it can pass a high board of 32767 and end the loop.
    for (int board = lowBoard; board <= std::max(lowBoard, highBoard); ++board)
        boards << QString::number(board);
    return boards.join(QLatin1Char(','));
}

// Each row of the movement gives up to two items, one from the view of each pair. With pair 3
// against pair 8 and 8 as the section's missing pair, there is one item, for pair 3 with opponent
// 0.
AppItemList GetMovementCollection(const QString& sessionGuid, int16_t section,
                                  const LowestBoardSource& lowestBoard) {
    const SessionFilter filter =
        sessionRows(QStringLiteral("RoundData"), sessionGuid, section, QString(), 0);
    // The alias keeps the section's missing pair apart from the columns that t.* brings in.
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT t.*, s."MissingPair" AS "SectionMissingPair" )") + filter.from +
            QStringLiteral(R"( AND NOT (t."NSPair"=0 AND t."EWPair"=0) AND t."Table"<4000)"
                           R"( ORDER BY t."Section", t."Round", t."Table")"),
        filter.params);

    WinnerCache winners;
    AppItemList items;
    for (; !rows.eof(); rows.moveNext()) {
        const auto number = [&rows](const QString& field) {
            return Required(rows[field], field).toInt16();
        };
        const int16_t rowSection = number(QStringLiteral("Section"));
        const int16_t missingPair =
            Required(rows[QStringLiteral("SectionMissingPair")], QStringLiteral("MissingPair"))
                .toInt16();
        const int16_t nsPair = number(QStringLiteral("NSPair"));
        const int16_t ewPair = number(QStringLiteral("EWPair"));
        const bool oneWinner = winners.oneWinner(rowSection);
        const QString round = QString::number(number(QStringLiteral("Round")));
        const QString table = QString::number(number(QStringLiteral("Table")));
        QString boards = GetBoardListText(number(QStringLiteral("LowBoard")),
                                          number(QStringLiteral("HighBoard")),
                                          rows[QStringLiteral("CustomBoards")].toText());
        // A low board of 0 with no higher one gives "0", meaning that the row names no board. The
        // caller's source then supplies the lowest board, asked for each such row; without a
        // source the text stays "0".
        if (boards == QStringLiteral("0"))
            boards = QString::number(lowestBoard ? lowestBoard() : 0);

        const auto addItem = [&](int16_t pair, int16_t opponent, const QString& side,
                                 const QString& opponentSide) {
            AppItem item(AppItemKind::Movement);
            item.set(QStringLiteral("SectionNo"), QString::number(rowSection));
            item.set(QStringLiteral("PairNo"), QString::number(pair));
            item.set(QStringLiteral("PairSide"), sideOf(oneWinner, side));
            item.set(QStringLiteral("RoundNo"), round);
            // A missing opponent is sent as 0, the same as an empty side, so both cases read as a
            // sit-out.
            item.set(QStringLiteral("OpponentNo"),
                     QString::number(opponent == missingPair ? 0 : opponent));
            item.set(QStringLiteral("OpponentSide"), sideOf(oneWinner, opponentSide));
            item.set(QStringLiteral("TableNo"), table);
            // The seat side stays NS or EW even in a one-winner section, where the pair side is
            // "-": it tells where the pair sits in this round.
            item.set(QStringLiteral("SeatSide"), side);
            item.set(QStringLiteral("BoardList"), boards);
            items.append(item);
        };
        const QString ns = QStringLiteral("NS");
        const QString ew = QStringLiteral("EW");
        // The missing pair does not play, so it gets no item of its own.
        if (nsPair != 0 && nsPair != missingPair)
            addItem(nsPair, ewPair, ns, ew);
        if (ewPair != 0 && ewPair != missingPair)
            addItem(ewPair, nsPair, ew, ns);
    }
    return items;
}

AppItemList GetHandRecordCollection(const QString& sessionGuid, int16_t section, int16_t board) {
    db::Recordset rows = openBoardRows(QStringLiteral("HandRecord"), sessionGuid, section, board);
    AppItemList items;
    for (; !rows.eof(); rows.moveNext()) {
        AppItem item(AppItemKind::HandRecord);
        item.set(QStringLiteral("SectionNo"), rows[QStringLiteral("Section")].toText());
        item.set(QStringLiteral("BoardNo"), rows[QStringLiteral("Board")].toText());
        // The same names serve as columns and, with "Holding" added, as item fields, so a change
        // to HoldingFields() changes both.
        for (const QString& field : HoldingFields())
            item.set(field + QStringLiteral("Holding"), rows[field].toText());
        items.append(item);
    }
    return items;
}

AppItemList GetBoardAnalysisCollection(const QString& sessionGuid, int16_t section, int16_t board) {
    // The first points column stands for all four. When the table lacks it, the items go out
    // without points fields instead of failing on an unknown column.
    const bool withPoints = FieldExists(
        OpenSession.SessionDatabase.tableDef(QStringLiteral("HandEvaluation")), PointsField(0));
    db::Recordset rows =
        openBoardRows(QStringLiteral("HandEvaluation"), sessionGuid, section, board);
    AppItemList items;
    for (; !rows.eof(); rows.moveNext()) {
        AppItem item(AppItemKind::BoardAnalysis);
        const auto text = [&rows](const QString& field) {
            return QString::number(Required(rows[field], field).toInt32());
        };
        item.set(QStringLiteral("SectionNo"), text(QStringLiteral("Section")));
        item.set(QStringLiteral("BoardNo"), text(QStringLiteral("Board")));
        // Four seats by five strains give 20 trick counts for each board, under the same names as
        // the columns.
        for (int seat = 0; seat < 4; ++seat)
            for (int strain = 0; strain < 5; ++strain)
                item.set(TrickField(seat, strain), text(TrickField(seat, strain)));
        if (withPoints)
            for (int seat = 0; seat < 4; ++seat)
                item.set(PointsField(seat), text(PointsField(seat)));
        items.append(item);
    }
    return items;
}

// Replaces items by what the database holds now, reading each section and board once: items for
// boards 1, 1 and 2 of a section cause two reads. A board whose rows have gone adds nothing to the
// list.
AppItemList CurrentBoardAnalyses(const QString& sessionGuid, const AppItemList& items) {
    AppItemList current;
    QSet<QString> boards;
    for (const AppItem& item : items) {
        const QString section = item.value(QStringLiteral("SectionNo"));
        const QString board = item.value(QStringLiteral("BoardNo"));
        // Such an item is kept as it is. An empty text would convert to 0, and 0 selects the whole
        // session or all boards of a section.
        if (section.isEmpty() || board.isEmpty()) {
            current << item;
            continue;
        }
        // The separator keeps the keys distinct: section 1 board 12 is "1;12" and section 11 board
        // 2 is "11;2", where plain joining would give "112" for both.
        if (boards.contains(section + u';' + board))
            continue;
        boards.insert(section + u';' + board);
        current += GetBoardAnalysisCollection(sessionGuid, int16_t(section.toInt()),
                                              int16_t(board.toInt()));
    }
    return current;
}

} // namespace tally
