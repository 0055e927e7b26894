/*
 * Checks how one ScoreRecord becomes two app items, one for each pair, and how rows chosen by ID
 * are uploaded. The first test hands built records to GetBoardResultItems and compares both items
 * as flat strings. The second writes rows to the session database, uploads them over a connected
 * communicator and reads back the operations, the request body, the app log and the status lines.
 */
#include "PublicationFixture.h"

namespace tally {
namespace {

using tmtest::PublicationTest;
using tmtest::ResultRow;

// An item's texts in interface order, joined by "|": SectionNo, PairNo, PairSide, BoardNo,
// RoundNo, ContractLevel, Strain, Doubling, Tricks, DeclarerDirection, Lead, Score,
// PlayedSide, FixedValue, SuspiciousMark.
QString textsOf(const AppItem& item) {
    // An empty value still leaves its bar, so a text that slips into a neighbouring field changes
    // the string.
    return item.values().join('|');
}

TEST_F(PublicationTest, BoardResultItemsOfEachKindOfResult) {
    struct Case {
        const char* name;
        ScoreRecord record;
        QString ns;
        QString ew;
    };
    // Each case is pair 3 against pair 5 on board 1 in round 2; only the section, the declarer and
    // the result texts vary.
    const auto record = [](int16_t section, int16_t declarer, const QString& direction,
                           const QString& contract, const QString& result, const QString& remarks,
                           const QString& lead = {}) {
        return ScoreRecord{section,   3,        5,    1,      2,       declarer,
                           direction, contract, lead, result, remarks, 1};
    };
    // PlayedSide comes from declarer and direction, not from the pair's usual side: pair 3
    // declaring from E has played EW, so "60%-40%" then gives it A-. Scores are signed for the
    // item's own pair: 4 S x with "-1" is 10 - 1 = 9 tricks, -100 for the declaring pair and 100
    // for the other.
    const Case cases[] = {
        {"one winner, passed out", record(2, 3, "N", "PASS", "", ""), "2|3|-|1|2|P||||||0|NS|999|1",
         "2|5|-|1|2|P||||||0|EW|999|1"},
        {"not played", record(1, 3, "N", "", "", "Not played"), "1|3|NS|1|2|NP|||||||NS||1",
         "1|5|EW|1|2|NP|||||||EW||1"},
        {"60%-40%", record(1, 3, "N", "", "", "60%-40%"), "1|3|NS|1|2|A+|||||||NS||1",
         "1|5|EW|1|2|A-|||||||EW||1"},
        {"60%-40% swapped", record(1, 3, "E", "", "", "60%-40%"), "1|3|NS|1|2|A-|||||||EW||1",
         "1|5|EW|1|2|A+|||||||NS||1"},
        {"50%-50%", record(1, 3, "N", "", "", "50%-50%"), "1|3|NS|1|2|A|||||||NS||1",
         "1|5|EW|1|2|A|||||||EW||1"},
        {"50%-50% swapped", record(1, 5, "N", "", "", "50%-50%"), "1|3|NS|1|2|A|||||||EW||1",
         "1|5|EW|1|2|A|||||||NS||1"},
        {"4 S x one down", record(1, 3, "N", "4 S x", "-1", "", "H10"),
         "1|3|NS|1|2|4|S|x|9|N|HT|-100|NS|999|1", "1|5|EW|1|2|4|S|x|9|N|HT|100|EW|999|1"},
        {"NS pair declares from E", record(1, 3, "E", "3 NT xx", "+1", "", "SA"),
         "1|3|NS|1|2|3|NT|xx|10|E|SA|1000|EW|999|1", "1|5|EW|1|2|3|NT|xx|10|E|SA|-1000|NS|999|1"},
        // Whatever an empty contract scores: it means nothing for an arbitral score.
        {"arbitral score: level 0", record(1, 3, "N", "", "", "Arbitral score"),
         "1|3|NS|1|2|0|||0|N||50|NS|999|1", "1|5|EW|1|2|0|||0|N||-50|EW|999|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppItemList items = GetBoardResultItems(c.record);
        // Asserted, because both items are indexed below.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(textsOf(items[0]), c.ns);
        EXPECT_EQ(textsOf(items[1]), c.ew);
    }
}

TEST_F(PublicationTest, UploadByIdsSendsTheRowsThatExistAndNoErasure) {
    const int played = addResult({.board = 2, .pairNS = 3, .pairEW = 5, .declarer = 3});
    const int erasure = addResult({.board = 3, .erased = true});
    ASSERT_TRUE(connect(communicator));
    int count = -1;
    EXPECT_TRUE(results.UploadBoardResults(
        true, true, "{G1}", QStringList{"999", QString::number(played), QString::number(erasure)},
        count));
    // ID 999 has no row and the erasure entry is left out, so the 2 are the two items of the one
    // played row.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(operations(), QStringList({"IsSessionAlive", "UpdateBoardResults"}));
    EXPECT_TRUE(lastBody().contains("\"PairNo\":\"5\""));
    EXPECT_EQ(
        appLog(),
        QStringList({QString("Board result not sent, erasure entry; GUID={G1}; ID=%1").arg(erasure),
                     "Board results uploaded; GUID={G1}; colboardresults.count=2; "
                     "success=True"}));

    // IDs that no longer exist: no request, false, "no data".
    status.lines.clear();
    // The count still holds 2 from the first upload, so the call has to set it to 0 itself.
    EXPECT_FALSE(results.UploadBoardResults(false, true, "{G1}", QStringList{"999"}, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_EQ(status.lines, QStringList({"Uploading board results.....", "no data\r\n"}));
}

} // namespace
} // namespace tally
