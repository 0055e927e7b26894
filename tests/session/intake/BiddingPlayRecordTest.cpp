/*
 * Checks how records of calls and cards from one table become rows in BiddingData and PlayData,
 * and how the table's play state in memory moves with them. Each record has an item code that
 * places its first item in the stream: 0 sets round and board, 2 is the first call and 202 the
 * first card. NextItem in the state is the code that would follow the last item, so a record with
 * a lower code takes items back. A test usually starts a board, sends records through the
 * fixture's transaction, then compares rows and state.
 */
#include "session/intake/BiddingPlayRecord.h"

#include "IntakeFixture.h"
#include "session/LiveSessionState.h"
#include "support/TestHarness.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Section A (link number 1), table 5, in the packet protocol: kind nibble 8, the item code and
// the item bytes.
Bytes packetItems(uint8_t code, std::initializer_list<uint8_t> items) {
    // Byte 2, the link byte, keeps its initial 0, which is how link number 1 is sent. With no
    // items the record is just these four bytes and ends at the item code.
    Bytes bytes(4 + items.size());
    bytes[0] = 5;
    bytes[1] = 0x80;
    bytes[3] = code;
    std::copy(items.begin(), items.end(), bytes.begin() + 4);
    return bytes;
}

// ID order makes the expected texts fix the order of storing too, and a null Erased reads as 0,
// the same as a row that is no erasure mark.
const QString kCallRows =
    R"(SELECT Round, Board, Counter, Direction, Bid, COALESCE(Erased, 0) FROM BiddingData
       ORDER BY ID)";
const QString kCardRows =
    R"(SELECT Round, Board, Counter, Direction, Card, COALESCE(Erased, 0) FROM PlayData
       ORDER BY ID)";

class BiddingPlayRecord : public tmtest::Intake {
protected:
    void SetUp() override { openSession(SessionBuilder().mitchell(5)); }
    // This hides the base's three-argument handle, so the call below has to name Intake.
    RecordOutcome handle(Bytes bytes, WireProtocol protocol = WireProtocol::Packet) {
        return Intake::handle(HandleBiddingPlayRecord, std::move(bytes), protocol);
    }
    // Round 2 and the board at table A5.
    void startBoard(uint8_t board) { ASSERT_EQ(stored(packetItems(0, {2, board})), 1); }
    int stored(Bytes bytes) {
        return handle(std::move(bytes)).disposition == RecordDisposition::Stored ? 1 : 0;
    }
    // Returns a copy, so a test must call it again after each record to see what changed.
    static TablePlayEntry state() { return RunningSession.TablePlayState(SectionId(1), 5); }
};

} // namespace

// A call's counter is its code minus 1 and a card's is its code minus 201; NextItem ends at the
// code plus the number of items. Code 4 with three calls thus gives counters 3 to 5 and NextItem
// 7. Calls go round from the dealer, who follows from the board number: North on board 1, West on
// board 4. Code 254 would be card 53, so it gives no row, yet NextItem still moves to 255.
TEST_F(BiddingPlayRecord, StoresCallsAndCardsAsTheTableMadeThem) {
    // A call byte is level times 8 plus 0 to 4 for D, C, H, S and NT: 0x24 is 36, or 4 times 8
    // plus 4, so 4NT. A card byte has its rank in the low four bits and its suit in the two bits
    // above, in the same suit order: 0x9A is rank 10 of suit 1, CT.
    const struct {
        const char* name;
        uint8_t board;
        Bytes bytes;
        WireProtocol protocol;
        QString rowsSql;
        QString rows;
        int16_t nextItem;
    } cases[] = {
        {"dealer North", 1, packetItems(2, {0x0B, 0x02, 0x24}), WireProtocol::Packet, kCallRows,
         "2|1|1|N|1S|0\n2|1|2|E|PASS|0\n2|1|3|S|4NT|0", 5},
        {"dealer West", 4, packetItems(2, {0x0B, 0x02, 0x24}), WireProtocol::Packet, kCallRows,
         "2|4|1|W|1S|0\n2|4|2|N|PASS|0\n2|4|3|E|4NT|0", 5},
        {"level-0 calls from counter 3", 1, packetItems(4, {0x00, 0x03, 0x04}),
         WireProtocol::Packet, kCallRows, "2|1|3|S|SkipBid|0\n2|1|4|W|X|0\n2|1|5|N|XX|0", 7},
        {"diamonds below clubs", 2, packetItems(2, {0x08, 0x09, 0x3A}), WireProtocol::Packet,
         kCallRows, "2|2|1|E|1D|0\n2|2|2|S|1C|0\n2|2|3|W|7H|0", 5},
        {"cards", 1, packetItems(202, {0x3E, 0x61, 0x9A}), WireProtocol::Packet, kCardRows,
         "2|1|1|N|SA|0\n2|1|2|E|Hx|0\n2|1|3|S|CT|0", 205},
        {"byte protocol", 3, {4, 0x85, 2, 0x1C}, WireProtocol::Byte, kCallRows, "2|3|1|S|3NT|0", 3},
        {"only the item code", 1, packetItems(9, {}), WireProtocol::Packet, kCallRows, "", 9},
        {"item code 254", 1, packetItems(254, {0x3E}), WireProtocol::Packet, kCardRows, "", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite("DELETE FROM BiddingData; DELETE FROM PlayData");
        // The state outlives the deleted rows. With the last case's NextItem still in it, the
        // round-and-board item would count as going back in the stream.
        RunningSession.TablePlayState(SectionId(1), 5) = {};
        startBoard(c.board);
        EXPECT_EQ(handle(c.bytes, c.protocol).disposition, RecordDisposition::Stored);
        EXPECT_EQ(sqlite(c.rowsSql), c.rows);
        EXPECT_EQ(state().NextItem, c.nextItem);
    }
}

// The condition on CurrentRound would list any other table's row that had been changed as well.
// Two items from code 0 bring NextItem to 2, the code of the first call.
TEST_F(BiddingPlayRecord, RoundAndBoardItemSetsTheTablesRowAndStartsTheStream) {
    startBoard(5);
    EXPECT_EQ(sqlite(R"(SELECT "Table", CurrentRound, CurrentBoard FROM Tables
                        WHERE CurrentRound<>0)"),
              "5|2|5");
    EXPECT_EQ(state().Round, 2);
    EXPECT_EQ(state().Board, 5);
    EXPECT_EQ(state().NextItem, 2);
    EXPECT_EQ(sqlite(kCallRows), "");
}

// With no round-and-board item the state is still empty, so round 3 and board 6 can only come from
// the row. Board 6 has the same dealer as board 2, East.
TEST_F(BiddingPlayRecord, CallsBeforeAnyRoundAndBoardTakeThemFromTheTablesRow) {
    sqlite(R"(UPDATE Tables SET CurrentRound=3, CurrentBoard=6 WHERE "Table"=5)");
    ASSERT_EQ(stored(packetItems(2, {0x02})), 1);
    EXPECT_EQ(sqlite(kCallRows), "3|6|1|E|PASS|0");
}

TEST_F(BiddingPlayRecord, DatesAndTimesAreDaySerialAndFractionOfTheDay) {
    tmtest::testClock().set(QDateTime(QDate(2024, 6, 1), QTime(14, 30)));
    startBoard(1);
    ASSERT_EQ(stored(packetItems(2, {0x02})), 1);
    ASSERT_EQ(stored(packetItems(202, {0x3E})), 1);
    // UNION ALL keeps both rows although they are equal; a plain UNION would merge them. 14:30 is
    // 870 of 1440 minutes, or 0.6041667.
    EXPECT_EQ(sqlite("SELECT DateLog, TimeLog FROM BiddingData UNION ALL "
                     "SELECT DateLog, TimeLog FROM PlayData"),
              "45444|0.6041667\n45444|0.6041667");
}

// Marks are rows of their own, added from the latest item backwards: after calls 1 to 6, code 6
// marks counter 6, then 5, and only then stores the new 5 and 6. Going back from the play marks
// all its cards as well as the calls from the new counter on. Cards are counted round from North,
// even on this board dealt by East.
TEST_F(BiddingPlayRecord, TakenBackItemsGetErasureMarksBeforeTheNewOnes) {
    const struct {
        const char* name;
        std::vector<Bytes> before;
        Bytes again;
        QString erasedCalls;
        QString erasedCards;
        QString newCalls;
    } cases[] = {
        {"within the calls: counters 5 and 6 again",
         {packetItems(2, {0x02, 0x02, 0x02, 0x09, 0x02, 0x0B})},
         packetItems(6, {0x0A, 0x02}),
         "6|S|1S\n5|E|PASS",
         "",
         "5|E|1H\n6|S|PASS"},
        {"from the play back into the calls",
         {packetItems(2, {0x02, 0x02, 0x02, 0x09, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02}),
          packetItems(202, {0x3E, 0x61, 0x9A, 0xE2, 0x32})},
         packetItems(10, {0x04}),
         "10|S|PASS\n9|E|PASS",
         "5|N|S2\n4|W|H2\n3|S|CT\n2|E|Hx\n1|N|SA",
         "9|E|XX"},
        {"a new board while the calls are open",
         {packetItems(2, {0x09, 0x02, 0x0B})},
         packetItems(0, {2, 3}),
         "3|W|1S\n2|S|PASS\n1|E|1C",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite("DELETE FROM BiddingData; DELETE FROM PlayData");
        RunningSession.TablePlayState(SectionId(1), 5) = {};
        startBoard(2); // dealer East
        for (const Bytes& bytes : c.before)
            ASSERT_EQ(stored(bytes), 1);
        // IDs above this one belong to the record under test, which separates its new calls from
        // those stored before.
        const QString lastId = sqlite("SELECT MAX(ID) FROM BiddingData");
        ASSERT_EQ(stored(c.again), 1);
        // The marks are rows of board 2, whatever the record sets next.
        const QString marked = " FROM %1 WHERE Erased<>0 AND Board=2 ORDER BY ID";
        EXPECT_EQ(sqlite("SELECT Counter, Direction, Bid" + marked.arg("BiddingData")),
                  c.erasedCalls);
        EXPECT_EQ(sqlite("SELECT Counter, Direction, Card" + marked.arg("PlayData")),
                  c.erasedCards);
        EXPECT_EQ(sqlite("SELECT Counter, Direction, Bid FROM BiddingData WHERE "
                         "COALESCE(Erased, 0)=0 AND ID>" +
                         lastId + " ORDER BY ID"),
                  c.newCalls);
    }
}

// The bad item still takes its counter and its row, so the items after it keep their places. A
// card with a valid suit but rank 0 keeps the suit alone, here S.
TEST_F(BiddingPlayRecord, ByteThatStandsForNoCallOrCardGetsAnEmptyTextAndOneErrorLine) {
    startBoard(1);
    // 0x02 PASS first: the unknown call 0x01 must not take its text; nor may the rank 0 card
    // take the rank of SA.
    ASSERT_EQ(stored(packetItems(2, {0x02, 0x01, 0x45})), 1);
    ASSERT_EQ(stored(packetItems(202, {0x3E, 0x30})), 1);
    EXPECT_EQ(sqlite(kCallRows), "2|1|1|N|PASS|0\n2|1|2|E||0\n2|1|3|S||0");
    EXPECT_EQ(sqlite(kCardRows), "2|1|1|N|SA|0\n2|1|2|N|S|0");
    const QString log = errorLog();
    EXPECT_EQ(log.count("\r\n"), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("call 0x01 (counter 2)"));
    EXPECT_TRUE(log.contains("call 0x45 (counter 3)"));
    EXPECT_TRUE(log.contains("card 0x30 (counter 2)"));
}

TEST_F(BiddingPlayRecord, FailedRecordLeavesThePlayStateAndTheRowsAsTheyWere) {
    startBoard(1);
    ASSERT_EQ(stored(packetItems(2, {0x0B, 0x02})), 1);
    // A round-and-board item without its board: nothing of it may stay, not even the erasure
    // marks of the calls it would take back.
    const RecordOutcome outcome = handle(packetItems(0, {3}));
    EXPECT_EQ(outcome.disposition, RecordDisposition::Failed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->number(), ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(outcome.step, kRoundBoardStep);
    // The play state is in memory, where the fixture's rollback does not reach. NextItem 4 and
    // round 2 therefore show that the handler itself left it alone.
    EXPECT_EQ(state().NextItem, 4);
    EXPECT_EQ(state().Round, 2);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM BiddingData"), "2");

    // A section or table outside the state's bounds fails before anything is stored.
    EXPECT_EQ(handle({0, 0x80, 0, 2, 0x02}).disposition, RecordDisposition::Failed);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM BiddingData"), "2");
}
