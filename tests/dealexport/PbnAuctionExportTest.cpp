/*
 * Checks the PBN export that starts from recorded results, where each result that counts becomes a
 * game of its own, with the auction and play found for it. The helpers insert rows into
 * ReceivedData, BiddingData and PlayData; the tests mix corrected, erased and unplayed entries and
 * compare the games written. A declarer who does not fit the auction and a session without results
 * are covered too.
 */
#include "DealExportFixture.h"
#include "support/TestHarness.h"

#include <QFile>

namespace tmtest {
namespace {

using namespace tally;

class PbnAuctionExportTest : public DealExportTest {
protected:
    // Writes one result for section 1, round 1. Calling it again for the same board and table adds
    // a later row and leaves the first in place, which is how the tests make a correction.
    void result(int board, int table, const QString& declarer, const QString& contract,
                const QString& result, bool erased = false) {
        m_db.execute(
            R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board","PairNS",)"
            R"("PairEW","NS/EW","Contract","Result","Erased") VALUES (1,?,1,?,?,?,?,?,?,?))",
            {table, board, table, 4 - table, declarer, contract, result, erased});
    }
    // Adds a bid or a card at table 1, round 1. The table and its column, "Bid" or "Card", go in
    // as text because SQL binds values, not names.
    void recorded(const QString& table, int board, const QString& seat, int counter,
                  const QString& item, bool erased = false) {
        m_db.execute(
            QString(R"(INSERT INTO "%1" ("Section","Table","Round","Board","Counter","Direction",)"
                    R"("%2","Erased") VALUES (1,1,1,?,?,?,?,?))")
                .arg(table, table == "BiddingData" ? "Bid" : "Card"),
            {board, counter, seat, item, erased});
    }
    // The lines of the game of the board, from its Board tag to its DoubleDummyTricks tag.
    QByteArray game(const QByteArray& text, int board) {
        // A board without a game gives an empty array, which is how the test shows that an erased
        // result was left out. With several games for one board, the first is returned.
        const qsizetype start = text.indexOf("[Board \"" + QByteArray::number(board) + "\"]");
        return start < 0 ? QByteArray()
                         : text.mid(start, text.indexOf("[DoubleDummyTricks", start) - start);
    }
};

TEST_F(PbnAuctionExportTest, EachCountingResultBecomesAGameWithItsAuctionAndPlay) {
    rounds(1, {{1, 3}});
    deals(1, 1, 1);
    evaluate(1, 1, {9, 10, 3, 4, 8}, {4, 3, 10, 9, 5});
    result(1, 1, "E", "4 S x", "-1");
    result(1, 1, "E", "4 S", "="); // the correction counts
    result(2, 1, "N", "1 NT", "+1");
    result(2, 1, "N", "1 NT", "+1", true); // erased: no game
    result(3, 1, "", "", "");              // not played
    // A second result for board 1, from table 2, where no bids or cards are recorded.
    result(1, 2, "N", "PASS", "");
    // East's 3S is taken back and replaced by 4S.
    const QString callers = "ESWNEEESWN";
    const QStringList calls = {"1S", "PASS", "2S",   "PASS", "3S",
                               "3S", "4S",   "PASS", "PASS", "PASS"};
    // Row 5 is the erased one: it takes back East's 3S from row 4, and row 6 puts 4S in its place.
    for (int i = 0; i < calls.size(); ++i)
        recorded("BiddingData", 1, QString(callers[i]), i + 1, calls[i], i == 5);
    const QString seats = "SWNE";
    for (int counter = 1; counter <= 4; ++counter)
        recorded("PlayData", 1, QString(seats[counter - 1]), counter,
                 "C" + QString::number(counter));
    // Falls in trick 2, whose other three cards are not recorded. The expected play stops after
    // trick 1 with "*", so this card is not written.
    recorded("PlayData", 1, "W", 6, "DA");
    recorded("PlayData", 1, "E", 60, "DK"); // outside the play

    answerOk();
    m_exporter.generatePBNFile(); // recorded bids hand the export over
    EXPECT_EQ(shown(), QStringList{"GeneratePBN|File saved to: " + m_folder +
                                   "/deals.pbn (DLL Version: 1:0:62)"});
    const QByteArray text = bytes(m_folder + "/deals.pbn");
    // Board 1 gives two games, one a table, and board 3 gives one.
    EXPECT_EQ(text.count("[Board "), 3);
    EXPECT_EQ(text.count("[Event \"Club\"]"), 1);
    EXPECT_TRUE(text.startsWith(CrLf("[Event \"Club\"]\n[Site \"Hall\"]\n[Date \"2026.03.07\"]\n"
                                     "[Board \"1\"]\n")));
    // "4 S" made exactly is 10 tricks. South, to the left of declarer East, has the lead and so
    // opens the play.
    EXPECT_TRUE(
        text.contains(CrLf("[Declarer \"E\"]\n[Contract \"4S\"]\n[Result \"10\"]\n[Auction \"E\"]\n"
                           "1S PASS 2S PASS 4S PASS PASS PASS \n[Play \"S\"]\nC1 C2 C3 C4\n*\n"
                           "[DoubleDummyTricks \"9a3489a34843a9543a95\"]\n")));
    // The passed-out game names no declarer, although the stored row has "N", and its auction is
    // "?" as table 2 has no bids.
    EXPECT_TRUE(text.contains(CrLf("[Declarer \"\"]\n[Contract \"Pass\"]\n[Result \"\"]\n"
                                   "[Auction \"?\"]\n[DoubleDummyTricks \"9a34")));
    // Board 3 has no hand record, so its deal is the placeholder that gives each hand one whole
    // suit.
    EXPECT_TRUE(game(text, 3).contains(
        CrLf("[Deal \"N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432\"]\n"
             "[Scoring \"?\"]\n[Declarer \"\"]\n[Contract \"\"]\n[Result \"\"]\n")));
    EXPECT_TRUE(game(text, 2).isEmpty());
    // Three games, but two different boards to store.
    expectReadsBack(m_folder + "/deals.pbn", 1, 2);
}

TEST_F(PbnAuctionExportTest, AWrongDeclarerIsMarkedAndNoResultsGiveAnEmptyFile) {
    rounds(1, {{1, 1}});
    deals(1, 1, 1);
    // The calls below have East naming spades first, so the recorded declarer West is contradicted
    // and gets the "^" mark.
    result(1, 1, "W", "4 S", "=");
    const QStringList calls = {"1S", "PASS", "2S", "PASS", "4S", "PASS", "PASS", "PASS"};
    for (int i = 0; i < calls.size(); ++i)
        recorded("BiddingData", 1, QString("ESWN"[i % 4]), i + 1, calls[i]);
    answerOk();
    m_exporter.generatePBNFileWithAuctionAndPlay();
    EXPECT_TRUE(bytes(m_folder + "/deals.pbn").contains("[Declarer \"^W\"]"));
    expectReadsBack(m_folder + "/deals.pbn", 1, 1);

    // The hand record and the bids are still there; without results there are no games, and the
    // file is written empty.
    m_db.execute(R"(DELETE FROM "ReceivedData")");
    answerOk();
    m_exporter.generatePBNFileWithAuctionAndPlay();
    EXPECT_EQ(bytes(m_folder + "/deals.pbn"), QByteArray());
}

} // namespace
} // namespace tmtest
