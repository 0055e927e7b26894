/*
 * Checks the rules that turn stored bridge data into export text, without a database or a file.
 * They cover dealer and vulnerability from the board number, tricks and contract text from stored
 * results, the auction and the play rebuilt from recorded rows, the declarer worked out from the
 * calls, and the file name for a section. Most tests run a table of inputs with expected outputs
 * and print the input when a row fails.
 */
#include "dealexport/AuctionPlay.h"
#include "dealexport/BoardRange.h"
#include "dealexport/DealText.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(BoardRules, DealerAndVulnerabilityFollowTheBoardNumber) {
    const QStringList dealers = {"N", "E", "S", "W"};
    const QStringList vulnerability = {"None", "NS",   "EW", "All", "NS",   "EW",
                                       "All",  "None", "EW", "All", "None", "NS",
                                       "All",  "None", "NS", "EW",  "None"};
    // Vulnerability repeats after 16 boards and the dealer after 4, so board 17 is there to show
    // the wrap: North and None again, as on board 1.
    for (int board = 1; board <= 17; ++board) {
        EXPECT_EQ(BoardDealer(board), dealers[(board - 1) % 4]) << board;
        EXPECT_EQ(BoardVulnerability(board), vulnerability[board - 1]) << board;
    }
}

TEST(BoardRules, TricksFromContractAndResult) {
    // Tricks are 6 plus the level plus the result: "4 S" with "+1" is 6 + 4 + 1 = 11, and "3 NT x"
    // with "-2" is 9 - 2 = 7. An empty result counts as just made, so "7 NT" gives 13. Without a
    // contract that has a level there is no trick count, and the text stays empty.
    const struct {
        const char* contract;
        const char* result;
        const char* tricks;
    } cases[] = {{"4 S", "+1", "11"},  {"3 NT x", "-2", "7"}, {"1 H", "=", "7"},
                 {"4 S x", "-1", "9"}, {"7 NT", "", "13"},    {"PASS", "=", ""},
                 {"", "+1", ""},       {"AVG", "=", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TricksFromContractResult(c.contract, c.result), c.tricks) << c.contract;
}

TEST(BoardRules, ContractsAreWrittenInPbnForm) {
    // The stored form has spaces and a small x for doubles; the written form drops the spaces and
    // uses capitals. A pass is recognised in either case.
    const std::pair<const char*, const char*> cases[] = {{"1 S", "1S"},
                                                         {"4 S x", "4SX"},
                                                         {"3 H xx", "3HXX"},
                                                         {"5 NT x", "5NTX"},
                                                         {"PASS", "Pass"},
                                                         {"pass", "Pass"},
                                                         {"", ""}};
    for (const auto& [stored, written] : cases)
        EXPECT_EQ(PbnContract(stored), written) << stored;
}

TEST(BoardRules, AnErasedCallTakesBackTheCallBeforeIt) {
    AuctionRecorder auction;
    auction.add("E", "1H", false);
    auction.add("S", "PASS", false);
    // An erased row is not a call of its own: it removes the PASS just added, and South's X takes
    // that place. The text ends each call with a space, the last one included.
    auction.add("S", "PASS", true);
    for (const char* call : {"X", "PASS", "PASS", "PASS"})
        auction.add("S", call, false);
    EXPECT_EQ(auction.text(), "1H X PASS PASS PASS ");

    AuctionRecorder single;
    single.add("N", "1C", false);
    single.add("N", "1C", true);
    single.add("N", "1C", true); // nothing left to take back
    EXPECT_EQ(single.text(), "");
}

// Deals the bids out clockwise, one seat each, from firstSeat, which has to be one of the letters
// N, E, S or W. Starting at "E", the fourth bid belongs to North and the fifth to East again.
std::vector<AuctionCall> callsFrom(const QString& firstSeat, const QStringList& bids) {
    const QString seats = "NESW";
    std::vector<AuctionCall> calls;
    int seat = int(seats.indexOf(firstSeat));
    for (const QString& bid : bids)
        calls.push_back({QString(seats[seat++ % 4]), bid});
    return calls;
}

TEST(BoardRules, TheDeclarerIsTheFirstOfTheSideToBidTheStrain) {
    // East bids 1S, West raises to 2S and East goes on to 4S. East named spades first for the
    // side, so East is the declarer and West is not.
    const QStringList eastSpades = {"1S", "PASS", "2S", "PASS", "4S", "PASS", "PASS", "PASS"};
    const struct {
        const char* name;
        const char* declarer;
        const char* contract;
        std::vector<AuctionCall> calls;
        bool expected;
    } cases[] = {
        {"opener", "E", "4S", callsFrom("E", eastSpades), true},
        {"partner of the opener", "W", "4S", callsFrom("E", eastSpades), false},
        {"passed out", "", "Pass", callsFrom("N", {"PASS", "PASS", "PASS", "PASS"}), true},
        // East's 1S belongs to the other side: North's cue bid is its side's first spade bid.
        {"other side's spade bid", "N", "2S",
         callsFrom("E", {"1S", "PASS", "PASS", "2S", "PASS", "PASS", "PASS"}), true},
        {"other side's spade bidder", "E", "2S",
         callsFrom("E", {"1S", "PASS", "PASS", "2S", "PASS", "PASS", "PASS"}), false},
        {"SkipBid is no spade bid", "S", "2S",
         callsFrom("N", {"SkipBid", "PASS", "2S", "PASS", "PASS", "PASS"}), true},
        // The first recorded call is not the dealer's: seats come from the calls themselves.
        {"auction not begun by the dealer", "W", "3NT",
         callsFrom("W", {"3NT", "PASS", "PASS", "PASS"}), true},
        {"no call of the strain", "N", "4H", callsFrom("N", {"1S", "PASS", "PASS", "PASS"}), false},
        {"a side as declarer", "NS", "1S", callsFrom("N", {"1S", "PASS", "PASS", "PASS"}), false},
    };
    // In the SkipBid row North's call must not count as a spade bid; if it did, North would be
    // first to name the strain and South would be refused.
    for (const auto& c : cases)
        EXPECT_EQ(IsDeclarerFromAuction(c.declarer, c.contract, c.calls), c.expected) << c.name;
}

TEST(BoardRules, CardsGoToTheirTrickAndTheirSeatsColumn) {
    // Counters 1 to 52 fall into tricks of four cards: 4 is the last card of trick 1 and 5 the
    // first of trick 2. Anything outside that range gives 0, which means no trick.
    const std::pair<int, int> counters[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {52, 13}, {53, 0}};
    for (const auto& [counter, trick] : counters)
        EXPECT_EQ(TrickNumberFromCounter(counter), trick) << counter;

    // The seat given here owns column 0 and the others follow clockwise, so the columns are W, N,
    // E, S. Row 0 is trick 1.
    PlayRecorder play("W");
    play.add("W", 1, "SA");
    play.add("N", 2, "S2");
    play.add("E", 3, "S3");
    play.add("S", 4, "S4");
    play.add("N", 5, "HK");
    play.add("E", 0, "D2");  // outside the play: left out
    play.add("E", 53, "D3"); // likewise
    play.add("X", 6, "D4");  // no seat
    const PlayTable& table = play.table();
    EXPECT_EQ(QStringList(table[0].begin(), table[0].end()), (QStringList{"SA", "S2", "S3", "S4"}));
    // Counter 5 puts HK in trick 2, in North's column even though it is the first card of that
    // trick. Cells without a card hold "-".
    EXPECT_EQ(QStringList(table[1].begin(), table[1].end()), (QStringList{"-", "HK", "-", "-"}));
    EXPECT_EQ(QStringList(table[12].begin(), table[12].end()), (QStringList{"-", "-", "-", "-"}));
}

TEST(BoardRules, SectionFileNames) {
    // The section goes in before the last extension of the file name itself. Dots in folder names
    // and the leading dot of ".deals" do not start an extension, and spaces around the letter are
    // trimmed.
    const struct {
        const char* file;
        const char* letter;
        const char* expected;
    } cases[] = {
        {"/home/j.doe/.x/deals.pbn", "B", "/home/j.doe/.x/deals - Section B.pbn"},
        {"/x/deals", "A", "/x/deals - Section A"},
        {"/x/.deals", "A", "/x/.deals - Section A"},
        {"/x/deals.pbn", " C ", "/x/deals - Section C.pbn"},
        {"/x/deals.pbn", "", "/x/deals - Section .pbn"},
        {"/x/deals.v2.dup", "A", "/x/deals.v2 - Section A.dup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeSectionFileName(c.file, c.letter, true), c.expected) << c.file;
    // With false the path comes back unchanged.
    EXPECT_EQ(MakeSectionFileName("/home/j.doe/deals", "A", false), "/home/j.doe/deals");
}

} // namespace
} // namespace tally
