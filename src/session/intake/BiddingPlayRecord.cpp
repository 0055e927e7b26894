/*
 * Stores the calls and cards that a table sends during bidding and play, one row per item, and
 * keeps track of where its stream stands. HandleBiddingPlayRecord takes a copy of the table's play
 * entry, marks items as erased when the record starts below the expected item code, then stores
 * either a new round and board or a run of calls or cards. ItemWriter does the inserts, and
 * CallText and CardText turn the bytes into text. The advanced copy goes back into the session
 * state through a deferred step, so a failed record leaves the table's position as it was.
 */
#include "session/intake/BiddingPlayRecord.h"

#include "common/Log.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"

#include <QStringList>

namespace tally {

namespace {

// In playing order, since the seat of a call is computed by counting on from the dealer; a card's
// two top bits index the same list.
const char* const kSeats[] = {"N", "E", "S", "W"};
// Indexed by the suit bits of a card, so this order must stay; CallText uses the same order for
// its strains, with NT added.
const char* const kSuits[] = {"D", "C", "H", "S"};

// The calls or the cards of a board: the table, the column of the item and the item codes the
// counters start from.
struct ItemTable {
    QString table;
    QString item;
    int firstCode; // the item code of counter 1
};

const ItemTable kCalls{QStringLiteral("BiddingData"), QStringLiteral("Bid"), 2};
const ItemTable kCards{QStringLiteral("PlayData"), QStringLiteral("Card"), 202};

// One row of BiddingData or PlayData.
struct ItemRow {
    int counter = 0;
    QString seat;
    QString item;
};

// Writes the rows of one record: the board and the time all its rows share.
class ItemWriter {
public:
    ItemWriter(SectionId section, int16_t table, const TablePlayEntry& state)
        : m_section(section), m_table(table), m_state(state) {
        // The clock is read once, so that all rows of the record, erasure marks included, carry
        // the same date and time.
        const QDateTime now = Clock::current().now();
        m_date = DateSerialOf(now.date());
        m_time = StoredTimeOfDay(now.time());
    }

    void insert(const ItemTable& items, const ItemRow& row, bool erased) const {
        const QString sql =
            QStringLiteral(R"(INSERT INTO "%1" ("Section", "Table", "Round", "Board", "Counter",
                "Direction", "%2", "DateLog", "TimeLog"%3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?%4))")
                .arg(items.table, items.item, erased ? QStringLiteral(R"(, "Erased")") : QString(),
                     erased ? QStringLiteral(", ?") : QString());
        // The order must match the column list above; the tenth value exists only when the
        // statement names the Erased column.
        db::Params values = {m_section.value, m_table,  m_state.Round, m_state.Board, row.counter,
                             row.seat,        row.item, m_date,        m_time};
        if (erased)
            values.append(true);
        OpenSession.SessionDatabase.execute(sql, values);
    }

    // An erasure mark for each item the table takes back: the counters from the one that
    // `code` starts with up to the last one it sent, newest row first, at most one mark per
    // item sent.
    void markErased(const ItemTable& items, int code, int nextItem) const {
        // Item codes become counters, with the end excluded: for cards, code 203 and next item 206
        // give counters 2 up to but not including 5, which are the three cards sent as 203 to 205.
        const int first = code - items.firstCode + 1;
        const int end = nextItem - items.firstCode + 1;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            QStringLiteral(R"(SELECT "Counter", "Direction", "%1" FROM "%2" WHERE "Section"=?
                AND "Table"=? AND "Round"=? AND "Board"=? AND "Counter">=? AND "Counter"<?
                ORDER BY "ID" DESC)")
                .arg(items.item, items.table),
            {m_section.value, m_table, m_state.Round, m_state.Board, first, end});
        std::vector<ItemRow> taken;
        // A counter can have several rows once items were taken back and sent again. The newest
        // come first, and the limit keeps older ones from being marked in their place.
        const size_t limit = size_t(std::max(nextItem - code, 0));
        for (; !rows.eof() && taken.size() < limit; rows.moveNext())
            taken.push_back(
                {rows["Counter"].toInt32(), rows["Direction"].toText(), rows[items.item].toText()});
        rows.close();
        // Inserted only after the query is read out and closed, because the marks go into the same
        // table and match the same condition.
        for (const ItemRow& row : taken)
            insert(items, row, true);
    }

private:
    SectionId m_section;
    int16_t m_table;
    // A reference to the handler's working copy, so inserts see a round and board loaded after the
    // writer was made. The copy must outlive the writer.
    const TablePlayEntry& m_state;
    double m_date = 0;
    double m_time = 0;
};

// The round and board of the table's Tables row, for calls and cards that come before any
// round-and-board item.
void loadRoundAndBoard(SectionId section, int16_t table, TablePlayEntry& state) {
    // If just one of the two is 0, both are read anew, so that round and board come from the same
    // row.
    if (state.Round != 0 && state.Board != 0)
        return;
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "CurrentRound", "CurrentBoard" FROM "Tables"
            WHERE "Section"=? AND "Table"=?)"),
        {section.value, table});
    if (rows.eof())
        throw NeverStorableRecord(
            ErrorNumber::NoCurrentRecord,
            QStringLiteral("No current record: no Tables row for section %1, table %2")
                .arg(section.value)
                .arg(table));
    const db::Value round = rows["CurrentRound"];
    const db::Value board = rows["CurrentBoard"];
    if (round.isNull() || board.isNull())
        throw TmError(ErrorNumber::InvalidUseOfNull,
                      QStringLiteral("Invalid use of Null: the current round or board of "
                                     "section %1, table %2")
                          .arg(section.value)
                          .arg(table));
    state.Round = round.toInt16();
    state.Board = board.toInt16();
}

QString byteHex(uint8_t value) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString CallText(uint8_t call) {
    if (call >= 64)
        return {};
    // Bits 3-5 are the level and bits 0-2 the strain: 0x1C is level 3, strain 4, so 3NT. Level 0
    // holds the calls without a level, and codes with no meaning give an empty text.
    const int level = (call >> 3) & 7;
    const int code = call & 7;
    static const char* const strains[] = {"D", "C", "H", "S", "NT"};
    if (level >= 1)
        return code <= 4 ? QString::number(level) + QLatin1String(strains[code]) : QString();
    switch (code) {
    case 0:
        return QStringLiteral("SkipBid");
    case 2:
        return QStringLiteral("PASS");
    case 3:
        return QStringLiteral("X");
    case 4:
        return QStringLiteral("XX");
    default:
        return {};
    }
}

QString CardText(uint8_t card) {
    static const char* const ranks[] = {"",  "x", "2", "3", "4", "5", "6", "7",
                                        "8", "9", "T", "J", "Q", "K", "A", ""};
    // Bits 4-5 are the suit and bits 0-3 the rank; the seat in the top two bits is masked off.
    // 0x7E gives SA, and the handler reads seat E from it.
    return QLatin1String(kSuits[(card >> 4) & 3]) + QLatin1String(ranks[card & 15]);
}

RecordOutcome HandleBiddingPlayRecord(const IntakeRecord& record) {
    // Moved on before each stage of database work, so that an error can be reported with the stage
    // it happened in.
    int16_t step = kBiddingPlayStep;
    RecordOutcome outcome = HandleRecord(
        QStringLiteral("HandleBiddingPlayRecord"), kBiddingPlayStep, false,
        [&](RecordOutcome& result) {
            const SectionId section = RequireSection(record);
            const int16_t table = record.table;
            // Worked on a copy: the table's state moves on only when the rows committed.
            TablePlayEntry state = RunningSession.TablePlayState(section, table);
            // Positions in the record count from 1. In the packet protocol the item code is at 4
            // and the items follow from 5, so a record of 8 bytes carries 4 items.
            const int start = record.protocol == WireProtocol::Packet ? 3 : 2;
            const int code = record.b(start + 1);
            const int count = record.size() - (start + 1);
            const auto item = [&](int k) { return record.b(start + 1 + k); };
            const ItemWriter writer(section, table, state);
            result.disposition = RecordDisposition::Stored;

            // A code below the expected one means the table went back. This must come before the
            // round and board are replaced below, since the marks belong to the board that was
            // being played.
            if (code < state.NextItem) {
                const bool inPlay = state.NextItem >= kCards.firstCode;
                if (inPlay) {
                    step = kEraseCardsStep;
                    writer.markErased(kCards, code, state.NextItem);
                }
                // Going back from the play into the bidding takes back the calls as well: with
                // next item 206, code 5 erases the cards and the calls from counter 4 on, while
                // code 203 touches cards only.
                if ((inPlay && code < kCards.firstCode) || (!inPlay && state.NextItem >= 2)) {
                    step = kEraseCallsStep;
                    writer.markErased(kCalls, code, state.NextItem);
                }
            }

            QStringList unknownBytes;
            if (count > 0 && code == 0) {
                step = kRoundBoardStep;
                state.Round = int16_t(item(1));
                state.Board = int16_t(item(2));
                OpenSession.SessionDatabase.execute(
                    QStringLiteral(R"(UPDATE "Tables" SET "CurrentRound"=?, "CurrentBoard"=?
                        WHERE "Section"=? AND "Table"=?)"),
                    {state.Round, state.Board, section.value, table});
            } else if (count > 0 && code >= 2 && code <= 253) {
                const bool calls = code < kCards.firstCode;
                const ItemTable& items = calls ? kCalls : kCards;
                step = calls ? kCallsStep : kCardsStep;
                loadRoundAndBoard(section, table, state);
                for (int k = 1; k <= count; ++k) {
                    const uint8_t x = item(k);
                    ItemRow row;
                    // Calls starting at code 6 get counters from 5 on; cards starting at 202 get
                    // counters from 1 on.
                    row.counter = code + k - items.firstCode;
                    if (calls) {
                        row.item = CallText(x);
                        // The dealer moves on by one seat per board: board 1, call 1 is N, and
                        // board 3, call 4 is (4 + 3 - 2) % 4 = 1, E. Adding 4 keeps the index
                        // valid when the remainder is negative, as for board 0, call 1.
                        row.seat =
                            QLatin1String(kSeats[((row.counter + state.Board - 2) % 4 + 4) % 4]);
                    } else {
                        row.item = CardText(x);
                        row.seat = QLatin1String(kSeats[x >> 6]);
                    }
                    // A card always has its suit letter, so a text of length 1 means that the rank
                    // is unknown. The row is stored all the same, which keeps the counters without
                    // gaps.
                    if (row.item.isEmpty() || (!calls && row.item.size() == 1))
                        unknownBytes.append(QStringLiteral("%1 %2 (counter %3)")
                                                .arg(calls ? "call" : "card", byteHex(x))
                                                .arg(row.counter));
                    writer.insert(items, row, false);
                }
            }
            // Round and board are two items at code 0, so 2, the code of the first call, comes
            // next. A record without items only sets the position to its code.
            state.NextItem = int16_t(count > 0 ? code + count : code);

            // Nothing writes these lines again: owed.
            if (!unknownBytes.isEmpty())
                result.owe(QStringLiteral("error log"), [=](ReadPassState&) {
                    for (const QString& unknown : unknownBytes)
                        WriteErrorLog(QStringLiteral("Section %1, table %2: the %3 stands for no "
                                                     "call or card; stored with an empty text")
                                          .arg(section.value)
                                          .arg(table)
                                          .arg(unknown));
                });
            result.defer(QStringLiteral("play state"), ShownAgainBy::FreshPlayState,
                         [section, table, state](ReadPassState&) {
                RunningSession.TablePlayState(section, table) = state;
            });
        });
    // HandleRecord was given the starting step, so its error is relabelled with the stage actually
    // reached.
    if (outcome.error) {
        outcome.step = step;
        outcome.error = outcome.error->at(QStringLiteral("HandleBiddingPlayRecord"), step);
    }
    return outcome;
}

} // namespace tally
