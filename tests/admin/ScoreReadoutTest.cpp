// Reading a table's results back from the simulated base station. Section A has link number 1.

#include "admin/ScoreReadout.h"

#include "AdminFixture.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

const SectionCode A(1);
// The heading of a round held with table 3, round 1 and pairs 5 and 12; tests that use it must
// hold their round with the same numbers.
const QString kPlayed = "Section A, table 3, round 1, 5 NS - 12 EW\r\n";

class ScoreReadout : public tmtest::Admin {
protected:
    void useFirmware(const QString& firmware) {
        sim::StationOptions options;
        options.firmware = firmware;
        useStation(options);
    }
    // Demands success as well as returning the listing, so tests that expect a failed read call
    // the function directly.
    QString read(int16_t table = 3, bool save = false) {
        QString listing;
        EXPECT_TRUE(ReadTableScoresFromServer(A, table, listing, save));
        return listing;
    }
    int storedRows() {
        return OpenSession.SessionDatabase.lookup(R"(SELECT COUNT(*) FROM "ReceivedData")", {})
            .toInt32();
    }
};

TEST_F(ScoreReadout, EachServerTypeWritesTheBoardInItsForm) {
    // The texts are contract, result, lead card, remark and the declarer's direction, with an
    // empty one where the station holds nothing.
    const ScoreTexts withLead{"3 NT", "=", "SQ", {}, "N"};
    const ScoreTexts noLead{"3 NT", "=", {}, {}, "NS"};
    const ScoreTexts passed{"PASS", {}, {}, {}, "N"};
    struct Case {
        const char* firmware;
        ScoreTexts score;
        // A single direction such as "N" is written as "North", while "NS" gives the pair's number
        // and side, as in "5 NS". A passed board shows neither declarer nor lead.
        const char* line;
    } const cases[] = {
        {"1.1", noLead, "5 NS, 3 NT ="},
        {"a1.1", withLead, "North, 3 NT =, lead=SQ"},
        {"a1.1", passed, "PASS"},
        {"1.3.0", {"3 NT", "=", "HA", {}, "N"}, "North, 3 NT =, lead=HA"},
        {"1.3.0", noLead, "5 NS, 3 NT ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.firmware, c.score.contract).toStdString());
        useFirmware(c.firmware);
        holdRound(1, 3, 1, 5, 12, {1}, {{1, c.score, 5}});
        EXPECT_EQ(read(), kPlayed + "\tBoard 1: " + c.line + "\r\n");
    }
}

TEST_F(ScoreReadout, SkippedRoundsSpecialResultsAndBoardsWithoutResultAreListed) {
    holdRound(1, 3, 1, 5, 12, {1, 2, 3},
              {{1, {{}, {}, {}, "Not played", "NS"}, 5}, {2, {"4 S x", "-1", "HA", {}, "E"}, 12}});
    // Round 2 holds board 4 but no result and is listed as skipped, without stopping the read
    // before round 3. Board 3 in round 1 also lacks a result, but its neighbours have theirs, so
    // it gets an empty line.
    holdRound(1, 3, 2, 5, 7, {4});
    holdRound(1, 3, 3, 5, 9, {5}, {{5, {"2 H", "+1", "C2", {}, "S"}, 5}});
    EXPECT_EQ(read(), kPlayed + "\tBoard 1: Not played\r\n"
                                "\tBoard 2: East, 4 S x -1, lead=HA\r\n"
                                "\tBoard 3: \r\n"
                                "Section A, table 3, round 2  skip round\r\n"
                                "Section A, table 3, round 3, 5 NS - 9 EW\r\n"
                                "\tBoard 5: South, 2 H +1, lead=C2\r\n");
}

// A table without any round is no error: the read succeeds and the listing stays empty.
TEST_F(ScoreReadout, ATableWithoutDataInRoundOneListsNothing) {
    holdTable(1, 3);
    EXPECT_EQ(read(), "");
}

TEST_F(ScoreReadout, TheByteProtocolReadsSixtyThreeRoundsAndThePacketProtocol255) {
    for (const bool packet : {false, true}) {
        SCOPED_TRACE(packet);
        useStation(packet ? sim::StationOptions{} : ByteStationOptions());
        // One round more than the larger limit is held, so the reading stops at the protocol's
        // limit and not because the data ran out.
        for (int round = 1; round <= 256; ++round)
            holdRound(1, 3, round, 5, 12, {1}, {{1, {"PASS", {}, {}, {}, "N"}, 5}});
        // The word occurs once in each round's heading and not in the line of a passed board, so
        // counting it counts the rounds.
        EXPECT_EQ(read().count("round"), packet ? 255 : 63);
    }
}

TEST_F(ScoreReadout, SavingStoresEachResultOnceWithItsLogLineAndRowInTheList) {
    open(SessionBuilder().mitchell(3));
    holdRound(1, 3, 1, 5, 12, {1, 2},
              {{1, {"3 NT", "=", "SQ", {}, "N"}, 5}, {2, {{}, {}, {}, "40%-60%", "NS"}, 5}});
    read(3, true);
    EXPECT_EQ(storedRows(), 2);
    EXPECT_EQ(resultViews.listRows, (std::vector<int32_t>{1, 2}));
    // One refresh of the grid serves the whole table, although two results were stored.
    EXPECT_EQ(passViews.gridRefreshes, 1);
    const QStringList log = logLines("TMProLog.log");
    // Guards the index two from the end, which would be invalid in a shorter log.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], "A3, 5-12, round 1, board 1, 3 NT = by pair 5 N, lead=SQ");
    // A result given only as a remark has no contract or result text, which leaves the spaces
    // before "by" side by side and puts the remark in brackets.
    EXPECT_EQ(log.last(), "A3, 5-12, round 1, board 2,   by pair 5 NS (40%-60%)");
    // Joins the columns into one text, so a single comparison covers them all. Declarer holds the
    // pair number 5, and the direction N stands in its own column.
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT "Contract" || '|' || "Result" || '|' || "LeadCard" || '|' ||
                          "NS/EW" || '|' || "Declarer" FROM "ReceivedData" WHERE "ID" = 1)",
                          {})
                  .toText(),
              "3 NT|=|SQ|N|5");
}

TEST_F(ScoreReadout, APortGoneInTheMiddleOfATableShowsTheErrorAndTheNextTableIsRead) {
    for (const int table : {3, 4}) {
        holdRound(1, table, 1, 5, 12, {1}, {{1, {"PASS", {}, {}, {}, "N"}, 5}});
        holdRound(1, table, 2, 5, 12, {2}, {{2, {"PASS", {}, {}, {}, "N"}, 5}});
    }
    // Two of command 16 pass, one for each round of table 3, and the port then goes while round 2
    // is being read. Round 1 is already listed and stays in the report.
    injectAfterCommand(16, 2, {sim::FaultKind::PortGone, 1});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    ShowServerScores();
    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(
        "An error occurred while reading scores from the server"));
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
    ASSERT_EQ(windows.reports.size(), 1);
    EXPECT_EQ(windows.reports[0], "Section A, table 3, round 1, 5 NS - 12 EW\r\n"
                                  "\tBoard 1: PASS\r\n");
    // Table 4 adds nothing to the report, so its wait text is what shows that it was tried. The
    // first wait text is left out of the comparison.
    EXPECT_EQ(windows.waitTexts.mid(1),
              (QStringList{"Reading scores for table A3", "Reading scores for table A4"}));
}

// A round that cannot be read is named in the box: English says why in a sentence, another
// language by the texts table's words for what failed, then its round. The port goes while round
// 1's blocks are read; the forced answer is round 2's.
TEST_F(ScoreReadout, AFailedRoundIsNamedInTheLanguage) {
    const struct {
        int language;
        sim::Fault fault;
        const char* description;
    } cases[] = {
        {English,
         {sim::FaultKind::PortGone, 1},
         "Description: The base station's port went away while round 1 was read"},
        {English,
         {sim::FaultKind::ForceResponse, 1, 1, 8},
         "Description: The base station gave no readable answer for round 2 (code 8)"},
        {German,
         {sim::FaultKind::PortGone, 1},
         "Beschreibung: Kein Server angeschlossen (Runde 1)"},
        {French,
         {sim::FaultKind::ForceResponse, 1, 1, 8},
         "Description : Erreur lors de la réception des données du serveur (tour 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        useStation(sim::StationOptions{});
        holdRound(1, 3, 1, 5, 12, {1}, {{1, {"PASS", {}, {}, {}, "N"}, 5}});
        holdRound(1, 3, 2, 5, 12, {2}, {{2, {"PASS", {}, {}, {}, "N"}, 5}});
        injectAfterCommand(16, 1, c.fault);
        // Messages add up over the cases, so the count before the read is also the index of the
        // box this case shows.
        const size_t shown = tmtest::prompts().messages().size();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        SetLanguage(c.language);
        QString listing;
        const bool read = ReadTableScoresFromServer(A, 3, listing, false);
        // The language is global, so it is put back before any check: a failing ASSERT leaves the
        // test at once and would otherwise carry the language into later tests.
        SetLanguage(English);
        EXPECT_FALSE(read);
        ASSERT_EQ(tmtest::prompts().messages().size(), shown + 1);
        EXPECT_TRUE(
            tmtest::prompts().messages()[shown].text.endsWith(QString::fromUtf8(c.description)))
            << tmtest::prompts().messages()[shown].text.toStdString();
    }
}

} // namespace
