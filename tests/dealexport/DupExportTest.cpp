/*
 * Checks the DUP export byte by byte: card codes and padding first, then whole files made from
 * boards in the session database. A file is a run of 156-byte records, one a board, so the tests
 * cut it at fixed offsets and look at the hands and at the closing text. The later tests cover
 * boards that lack a whole deal, where the user is asked first, and a file that cannot be written.
 */
#include "DealExportFixture.h"
#include "dealexport/DupFile.h"
#include "fixtures/DealFixture.h"
#include "support/TestHarness.h"

#include <QFile>

namespace tmtest {
namespace {

using namespace tally;

TEST(DupRecord, CardCodesAndPadding) {
    QString codes;
    const QStringList north = {"AK2", "Q", "T", "3"};
    for (int suit = 0; suit < 4; ++suit)
        AppendDUPCardCodes(codes, north[suit], int16_t(suit + 1));
    // A code is 13 for each suit before the card's own, plus its rank counted from ace = 1 to two
    // = 13. Spades A K 2 give 01 02 13, the heart Q 13 + 3 = 16, the diamond T 26 + 5 = 31 and the
    // club 3 39 + 12 = 51.
    EXPECT_EQ(codes, "010213163151");
    EXPECT_EQ(lpad("7", " ", 3), "7  ");
    // Text already longer than the width is kept whole, not cut.
    EXPECT_EQ(lpad("1234", " ", 3), "1234");
}

class DupExportTest : public DealExportTest {
protected:
    void SetUp() override {
        DealExportTest::SetUp();
        // Has to follow the base SetUp, which sets the name deals.pbn.
        m_exporter.setOutputFile(m_folder + "/deals.dup");
    }
    // A file that is not a multiple of the record length ends in a shorter last item, so callers
    // check sizes too.
    static QList<QByteArray> records(const QByteArray& file) {
        QList<QByteArray> records;
        for (qsizetype at = 0; at < file.size(); at += kDupRecordLength)
            records << file.mid(at, kDupRecordLength);
        return records;
    }
};

TEST_F(DupExportTest, OneRecordOf156BytesABoard) {
    rounds(1, {{1, 12}, {13, 24}});
    deals(1, 1, 24);
    answerOk();
    m_exporter.generateDUPFile();
    EXPECT_EQ(shown(), QStringList{"DUP data|File exported to: " + m_folder + "/deals.dup"});
    const QByteArray file = bytes(m_folder + "/deals.dup");
    ASSERT_EQ(file.size(), 3744);
    // The record closes with the last board number padded to three characters, here "24 ".
    for (const QByteArray& record : records(file))
        EXPECT_TRUE(record.endsWith("YN1  1 24 ")) << record.toStdString();
    // Board 1: N:Q864.8.AQ8643.K8 E:AT2.KT9.KT92.Q74 S:73.AJ7532.75.J63 W:KJ95.Q64.J.AT952
    EXPECT_TRUE(file.startsWith("03070911202729333537384146"));
    expectReadsBack(m_folder + "/deals.dup", 1, 24);
    // The first 78 bytes are 39 two-digit card codes; North's hand as text follows, a mark byte
    // before each suit plus 13 cards, 17 bytes in all. The literal is split after \x03 and \x04
    // because a hex escape would otherwise take in the 8 or the A behind it.
    EXPECT_EQ(file.mid(78, 17), "\x06Q864\x03"
                                "8\x04"
                                "AQ8643\x05K8");
}

// "100" uses up the padding after the last board number, so the record length stays 156.
TEST_F(DupExportTest, ThreeDigitLastBoard) {
    rounds(1, {{1, 100}});
    deals(1, 1, 100);
    answerOk();
    m_exporter.generateDUPFile();
    const QByteArray file = bytes(m_folder + "/deals.dup");
    ASSERT_EQ(file.size(), 100 * 156);
    EXPECT_TRUE(file.endsWith("YN1  1 100"));
    expectReadsBack(m_folder + "/deals.dup", 1, 100);
}

TEST_F(DupExportTest, IncompleteDealsAreNamedAndWrittenAsPlaceholders) {
    rounds(1, {{1, 5}});
    deals(1, 1, 1);
    // Holdings run suit by suit, hand by hand: index 0 is North's spades and index 4 East's. This
    // deal has 72 and 63 there, so the three variants below give North 7, 723 and 12.
    QStringList holdings = HoldingsOfDeal(m_deals[1]);
    QStringList shortHand = holdings;
    shortHand[0].chop(1); // North one card short
    QStringList longHand = holdings;
    longHand[0] += longHand[4].right(1); // North holds one of East's cards as well
    QStringList badLetter = holdings;
    badLetter[0].replace(0, 1, "1");
    AddDeal(m_db, 1, 2, shortHand);
    AddDeal(m_db, 1, 3, longHand);
    AddDeal(m_db, 1, 4, badLetter);
    AddDeal(m_db, 1, 5, m_deals[4]);
    const QString question = "DUP Data|These deals do not hold 13 cards a hand, 52 different "
                             "cards: section A board 2, section A board 3, section A board 4. "
                             "Bogus record(s) will be created. Proceed?";

    prompts().answerMessage(PromptResult::No);
    m_exporter.generateDUPFile();
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_FALSE(QFile::exists(m_folder + "/deals.dup"));

    prompts().answerMessage(PromptResult::Yes);
    answerOk();
    m_exporter.generateDUPFile();
    const QList<QByteArray> written = records(bytes(m_folder + "/deals.dup"));
    ASSERT_EQ(written.size(), 5);
    const QByteArray placeholder = "\x06"
                                   "AKQJT98765432\x03\x04\x05";
    for (int board = 1; board <= 5; ++board) {
        EXPECT_EQ(written[board - 1].size(), 156) << board;
        EXPECT_TRUE(written[board - 1].endsWith("YN1  1 5  ")) << board;
        // The equality works both ways: boards 2 to 4 must be the placeholder, and boards 1 and 5
        // must not be.
        EXPECT_EQ(written[board - 1].mid(78, 17) == placeholder, board >= 2 && board <= 4) << board;
    }
    expectReadsBack(m_folder + "/deals.dup", 1, 5);
}

TEST_F(DupExportTest, AMissingBoardAndAFailedWrite) {
    rounds(1, {{1, 3}});
    rounds(2, {{1, 1}});
    deals(1, 1, 1);
    deals(1, 3, 3);
    deals(2, 1, 1);
    // The folder "gone" is never made, so opening the output has to fail. Two sections would mean
    // two files, yet just one error box is expected.
    m_exporter.setOutputFile(m_folder + "/gone/deals.dup");
    prompts().answerMessage(PromptResult::Yes);
    answerOk();
    m_exporter.generateDUPFile();
    EXPECT_EQ(shown(),
              (QStringList{"DUP Data|The board numbers are not continuous. Bogus record(s) will "
                           "be created. Proceed?",
                           "DUP data|Error writing DUP file, please contact software supplier"}));

    m_db.execute(R"(DELETE FROM "HandRecord")");
    answerOk();
    m_exporter.generateDUPFile();
    EXPECT_EQ(shown().back(),
              "DUP Data|The database contains no HandRecords, export to DUP not possible");
}

} // namespace
} // namespace tmtest
