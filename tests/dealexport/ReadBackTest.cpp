/*
 * Exports the same session as PBN by section, as DUP and as PBN with results, and passes each file
 * to expectReadsBack. Prompt answers are queued before the export that uses them, so their order
 * matters.
 */
#include "DealExportFixture.h"
#include "PbnParser.h"
#include "support/TestHarness.h"

namespace tmtest {
namespace {

using namespace tally;

TEST_F(DealExportTest, EveryExportedFileReadsBackInTheOutsideParser) {
    if (!PbnParserInstalled())
        GTEST_SKIP() << kPbnParserMissing;
    rounds(1, {{1, 12}, {13, 24}});
    rounds(2, {{1, 3}});
    deals(1, 1, 24);
    deals(2, 1, 2);
    prompts().answerMessage(PromptResult::Yes); // board 3 of section B is missing
    answerOk(2);
    m_exporter.generatePBNFile();
    const ParsedGames a = expectReadsBack(m_folder + "/deals - Section A.pbn", 1, 24);
    EXPECT_EQ(a.deals.size(), 24);
    EXPECT_EQ(a.deals.first(), m_deals[0]);
    // "#" resolves to the first game's value.
    EXPECT_EQ(a.events, QStringList(24, "Club"));
    // Section B plays boards 1 to 3 but has deals for 1 and 2 only, so board 3 must come back as
    // the placeholder and still count as a deal.
    EXPECT_EQ(expectReadsBack(m_folder + "/deals - Section B.pbn", 2, 3).deals.size(), 3);

    m_exporter.setOutputFile(m_folder + "/deals.dup");
    prompts().answerMessage(PromptResult::Yes);
    answerOk(2);
    m_exporter.generateDUPFile();
    const ParsedGames dup = expectReadsBack(m_folder + "/deals - Section A.dup", 1, 24);
    EXPECT_EQ(dup.deals, m_deals.mid(0, 24));

    const QString results = m_folder + "/results.pbn";
    m_exporter.setOutputFile(results);
    // Board 1 is played at two tables and board 2 at one, so the file has three games but only two
    // boards to import.
    m_db.execute(R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board","PairNS",)"
                 R"("PairEW","NS/EW","Contract","Result") VALUES (1,1,1,1,1,1,'E','4 S xx','-1'),)"
                 R"( (1,2,1,1,2,2,'N','PASS',''), (1,3,1,2,3,3,'S','3 NT','='))");
    m_db.execute(R"(INSERT INTO "BiddingData" ("Section","Table","Round","Board","Counter",)"
                 R"("Direction","Bid") VALUES (1,1,1,1,1,'N','PASS'))");
    answerOk();
    m_exporter.generatePBNFile();
    const ParsedGames played = expectReadsBack(results, 1, 2);
    // The parser's spelling differs from the stored one: "4 S xx" comes back as "4SXX" and "PASS"
    // as "Pass".
    EXPECT_EQ(played.contracts, (QStringList{"4SXX", "Pass", "3NT"}));
    EXPECT_EQ(played.events, QStringList(3, "Club"));
}

} // namespace
} // namespace tmtest
