/*
 * Tests how a session's sections, groups and round boards are read from the database into
 * RunningSession, and how link numbers, table keys and one-winner movements are worked out.
 * Typically a test builds a session file, changes its rows with SQL and then calls the loader or
 * query under test. A section is found by its ID or by its link number: a letter repeated n times
 * gives 26 * (n - 1) plus its place in the alphabet, so B is 2, AA is 27 and ZZZ is 78, and zero
 * means no number.
 */
#include "session/SectionTable.h"

#include "ProvisioningFixture.h"
#include "common/PagerList.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSchema.h"
#include "database/SessionSections.h"
#include "fixtures/SessionBuilder.h"
#include "link/SessionReads.h"
#include "platform/ProcessState.h"
#include "platform/SettingsStore.h"
#include "platform/db/DaoError.h"
#include "session/LiveSessionState.h"
#include "session/MovementQueries.h"
#include "session/RoundBoards.h"
#include "session/provisioning/ProvisioningServices.h"
#include "session/provisioning/TableGroups.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::errorNumberOf;
using tmtest::Provisioning;
using tmtest::SessionBuilder;

TEST_F(Provisioning, SectionTableHoldsEverySectionAtItsNumber) {
    Database& db = session(SessionBuilder()
                               .mitchell(3)
                               .letter("b")
                               .howell(4)
                               .letter("AA")
                               .mitchell(3)
                               .letter("ZZZ")
                               .mitchell(3)
                               .letter(""));
    // Sections 3 and 4 move to 5 and 9, which leaves gaps: an entry must sit at its section's ID,
    // not at its place in the order of reading.
    moveSection(db, 3, 5);
    moveSection(db, 4, 9);
    db.execute(R"(UPDATE "Tables" SET "Group"=4 WHERE "Section"=2)");
    // The section's tables now carry groups 4 and 3; the entry is expected to take 3, the lowest,
    // although table 1 has 4.
    db.execute(R"(UPDATE "Tables" SET "Group"=3 WHERE "Section"=2 AND "Table"=2)");
    db.execute(R"(UPDATE "Section" SET "ScoringType"=2 WHERE "ID"=5)");
    db.execute(R"(UPDATE "Session" SET "ShowInApp"=-1)");

    LoadSectionTable();
    // Index 3 is a gap and 78 the last slot, here without a section: both stay at zeros and empty
    // text. Winners is 2 for a Mitchell and 1 for a Howell, and the GUID and the app flag come
    // from the Session row.
    const struct {
        int index;
        bool section;
        QString letter;
        int code;
        int winners;
        int group;
        int scoring;
    } expected[] = {{1, true, "B", 2, 2, 0, 1}, {2, true, "AA", 27, 1, 3, 1},
                    {3, false, "", 0, 0, 0, 0}, {5, true, "ZZZ", 78, 2, 0, 2},
                    {9, true, "", 0, 2, 0, 1},  {78, false, "", 0, 0, 0, 0}};
    const QString guid = db.lookup(R"(SELECT "GUID" FROM "Session")").toText();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        const SectionEntry& entry = RunningSession.SectionTable[e.index];
        EXPECT_EQ(entry.Letter, e.letter);
        EXPECT_EQ(entry.SectionCode, e.code);
        EXPECT_EQ(entry.Winners, e.winners);
        EXPECT_EQ(entry.Group, e.group);
        EXPECT_EQ(entry.ScoringType, e.scoring);
        EXPECT_EQ(entry.GUID, e.section ? guid : QString());
        EXPECT_EQ(entry.ShowInApp, e.section);
    }
    // The slots run from 1 to 78, so both neighbours of that range raise an error instead of
    // reading another entry.
    EXPECT_EQ(errorNumberOf([] { RunningSession.SectionTable[0]; }),
              ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(errorNumberOf([] { RunningSession.SectionTable[79]; }),
              ErrorNumber::SubscriptOutOfRange);
}

TEST_F(Provisioning, LinkNumbersFindTheirSectionAndCodeZeroFindsNone) {
    // ID 1 has no letters, so no link number; ID 2 is free; IDs 3 and 4 are both "B".
    Database& db = session(SessionBuilder()
                               .mitchell(2)
                               .letter("")
                               .mitchell(2)
                               .letter("X")
                               .mitchell(2)
                               .letter("B")
                               .mitchell(2)
                               .letter("b"));
    db.execute(R"(DELETE FROM "Section" WHERE "ID"=2)");
    LoadSectionTable();
    // Number 2 finds section 3, the lower of the two lettered B, and 24 was the X of the deleted
    // section. Numbers outside the range, such as 79 and -1, give section 0 and no error, unlike
    // an index into the section table.
    const struct {
        int code;
        int section;
    } cases[] = {{0, 0}, {2, 3}, {1, 0}, {24, 0}, {79, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSectionIndex(SectionCode(int16_t(c.code))), SectionId(int16_t(c.section)))
            << "code " << c.code;
}

TEST_F(Provisioning, LettersAreCodedAsStoredSoNoTwoSectionsShareALinkNumber) {
    // Only a to z are read in upper case. Blanks around a letter, a sharp s (full case mapping
    // makes it "SS") and a long s (upper case "S") give no link number.
    const struct {
        const char* letter;
        const char* shown;
        int code;
    } sections[] = {
        {"A", "A", 1},    {"A ", "A ", 0},         {" A", " A", 0}, {"\u3000A", "\u3000A", 0},
        {"SS", "SS", 45}, {"\u00DF", "\u00DF", 0}, {"S", "S", 19},  {"\u017F", "\u017F", 0},
        {"d", "D", 4}};
    SessionBuilder builder;
    for (const auto& s : sections)
        builder.mitchell(2).letter(QString::fromUtf8(s.letter));
    session(builder);
    LoadSectionTable();
    for (int id = 1; id <= int(std::size(sections)); ++id) {
        const auto& s = sections[id - 1];
        const SectionEntry& entry = RunningSession.SectionTable[id];
        EXPECT_EQ(entry.Letter, QString::fromUtf8(s.shown)) << id;
        EXPECT_EQ(entry.SectionCode, s.code) << id;
        // Code zero is left out, since it finds no section. For the other codes the way back from
        // number to ID must lead to the same section.
        if (s.code != 0) {
            EXPECT_EQ(GetSectionIndex(SectionCode(int16_t(s.code))), SectionId(int16_t(id))) << id;
        }
    }
}

// The quote and the "%s" must reach the message as plain text, changed in nothing but the upper
// case. "[" follows "Z" in the character table, 91 - 64 = 27, which is how it would meet AA.
TEST_F(Provisioning, LettersThatGiveNoLinkNumberAreNamedAndGetCodeZero) {
    session(SessionBuilder()
                .mitchell(2)
                .letter("'")
                .mitchell(2)
                .letter("%s")
                .mitchell(2)
                .letter("B")
                .mitchell(2)
                .letter("")
                .mitchell(2)
                .letter("[")
                .mitchell(2)
                .letter("AB"));
    LoadSectionTable();
    // "[" and "AB" would share the link number of "AA"; they get none.
    const int codes[] = {0, 0, 2, 0, 0, 0};
    for (int id = 1; id <= 6; ++id)
        EXPECT_EQ(RunningSession.SectionTable[id].SectionCode, codes[id - 1]) << id;
    EXPECT_EQ(SectionsWithoutLinkNumber(),
              (std::vector<SectionId>{SectionId(1), SectionId(2), SectionId(4), SectionId(5),
                                      SectionId(6)}));

    tmtest::prompts().answerMessage(PromptResult::Ok);
    ReportSectionsWithoutLinkNumber();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    const QString text = tmtest::prompts().messages()[0].text;
    for (const char* named : {"Section 1 has the letter \"'\"", "Section 2 has the letter \"%S\"",
                              "Section 4 has the letter \"\"", "Section 5 has the letter \"[\"",
                              "Section 6 has the letter \"AB\""})
        EXPECT_TRUE(text.contains(QString::fromUtf8(named))) << text.toStdString();
    EXPECT_FALSE(text.contains("Section 3")) << text.toStdString();
    EXPECT_EQ(errorLog().count('\n'), 5);

    // Nothing to tell when every letter gives a number.
    RunningSession.SectionTable[1].SectionCode = 1;
    RunningSession.SectionTable[2].SectionCode = 2;
    RunningSession.SectionTable[4].SectionCode = 4;
    RunningSession.SectionTable[5].SectionCode = 5;
    RunningSession.SectionTable[6].SectionCode = 6;
    // The report works from the codes in the loaded table, so changing them there is enough
    // without a new load; the message count stays at one.
    ReportSectionsWithoutLinkNumber();
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
}

// The section table and the recovery number the sections alike, whatever their letters and
// sessions: a section of no session is neither numbered nor holds a number from the one that has
// a session.
TEST_F(Provisioning, TheRecoveryNumbersEverySectionAsTheSectionTableDoes) {
    // Letters and sessions stand in ID order. With two sessions lettered A, B, A, B the first two
    // sections hold 1 and 2 and the later pair gets 0; with an orphaned B at ID 2, number 2 goes
    // to the b at ID 3.
    const struct Layout {
        const char* name;
        QStringList letters;
        QList<int> sessions; // of each section; 99 is no session's
        QList<int> codes;    // by ID; -1: no section of the table
    } layouts[] = {
        {"an orphaned A before a served one", {"A", "A"}, {99, 1}, {-1, 1}},
        {"A and a", {"A", "a"}, {1, 1}, {1, 0}},
        {"two sessions lettered alike", {"A", "B", "A", "B"}, {1, 1, 2, 2}, {1, 2, 0, 0}},
        {"an orphaned B between", {"A", "B", "b"}, {1, 99, 2}, {1, -1, 2}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        SessionBuilder builder;
        for (const QString& letter : layout.letters)
            builder.mitchell(2).letter(letter);
        Database& db = session(builder);
        // Session 2 is a copy of the first with its own ID, name and GUID. No Session row has ID
        // 99, which is what makes a section of session 99 an orphan.
        db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID", "ShowInApp") )"
                   R"(SELECT 2, 'Evening', "GUID" || '2', "ShowInApp" FROM "Session")");
        for (qsizetype s = 0; s < layout.sessions.size(); ++s)
            db.execute(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)",
                       {layout.sessions[s], int(s) + 1});
        LoadSectionTable();
        const std::map<int, SectionInfo> recovered = ReadSections(db);
        for (int id = 1; id <= int(layout.codes.size()); ++id) {
            const int code = layout.codes[id - 1];
            const SectionEntry& entry = RunningSession.SectionTable[id];
            // Winners is 1 or 2 in a filled slot and 0 in an empty one, so it tells whether the
            // section was loaded. The code cannot, as a loaded section may have code 0.
            EXPECT_EQ(entry.Winners != 0, code >= 0) << id;
            EXPECT_EQ(recovered.count(id), code >= 0 ? 1u : 0u) << id;
            if (code < 0)
                continue;
            EXPECT_EQ(entry.SectionCode, code) << id;
            EXPECT_EQ(recovered.at(id).sectionCode, code) << id;
            EXPECT_EQ(recovered.at(id).codeHolder, LinkNumberHolder(SectionId(int16_t(id))).value)
                << id;
        }
    }
}

TEST_F(Provisioning, TableKeysSplitIntoSectionAndTable) {
    // The first dash divides the key. Blanks are skipped, so " 1 1" is 11; what follows the number
    // is ignored, so "9y" is 9; a side that is empty or starts with no number is 0. Halves round
    // to the even number: 2.5 gives 2 and 3.5 gives 4.
    const struct {
        QString key;
        int section;
        int table;
    } keys[] = {{"12-3", 12, 3},   {"3-", 3, 0},  {"-7", 0, 7},    {" 4 - 1 1", 4, 11},
                {"2.5-3.5", 2, 4}, {"x-2", 0, 2}, {"1-2-3", 1, 2}, {"7-9y", 7, 9}};
    for (const auto& k : keys) {
        const TableKey<SectionId> parsed = ParseTableKey<SectionId>(k.key);
        EXPECT_EQ(parsed, (TableKey<SectionId>{SectionId(int16_t(k.section)), int16_t(k.table)}))
            << k.key.toStdString();
    }
    EXPECT_EQ(ParseTableKey<SectionCode>("27-4").section, SectionCode(27));
    // A key without a dash is refused, and so is a number above 32767, the most that a 16-bit
    // table number holds.
    EXPECT_EQ(errorNumberOf([] { ParseTableKey<SectionId>("12"); }), ErrorNumber::InvalidArgument);
    EXPECT_EQ(errorNumberOf([] { ParseTableKey<SectionId>("1-40000"); }), ErrorNumber::Overflow);
}

TEST_F(Provisioning, AGroupBelongsToItsLowestSection) {
    Database& db = session(SessionBuilder().mitchell(2).mitchell(2).mitchell(2));
    db.execute(R"(UPDATE "Tables" SET "Group"=4 WHERE "Section"=1)");
    db.execute(R"(UPDATE "Tables" SET "Group"="Table"*2 WHERE "Section"=2)"); // groups 2 and 4
    db.execute(R"(UPDATE "Tables" SET "Group"=2 WHERE "Section"=3)");
    // Group 2 has tables in sections 2 and 3, group 4 in sections 1 and 2; the lower section wins
    // in both. A group without tables, such as 7, is an error and not section 0.
    EXPECT_EQ(GetSectionOfGroup(2), SectionId(2));
    EXPECT_EQ(GetSectionOfGroup(4), SectionId(1));
    EXPECT_EQ(errorNumberOf([] { GetSectionOfGroup(7); }), ErrorNumber::NoCurrentRecord);
}

TEST_F(Provisioning, SectionTableRefusesWhatItCannotHold) {
    Database& db = session(SessionBuilder().mitchell(3).mitchell(3));
    // The section rows are still there, but none belongs to a session, so the load finds no record
    // and fails instead of leaving an empty table.
    db.execute(R"(UPDATE "Section" SET "Session"=2)"); // no such session
    EXPECT_EQ(errorNumberOf([] { LoadSectionTable(); }), ErrorNumber::NoCurrentRecord);

    db.execute(R"(UPDATE "Section" SET "Session"=1)");
    // ID 79 is one past the last slot. Sections are stored one by one, and a load that fails
    // midway does not take back what it has stored.
    moveSection(db, 2, 79);
    EXPECT_EQ(errorNumberOf([] { LoadSectionTable(); }), ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(RunningSession.SectionTable[1].Letter, "A"); // stored before the failure

    // Back within the range, so that the next failure comes from the missing tables and not from
    // the number.
    moveSection(db, 79, 2);
    db.execute(R"(DELETE FROM "Tables" WHERE "Section"=2)");
    EXPECT_EQ(errorNumberOf([] { LoadSectionTable(); }), ErrorNumber::NoCurrentRecord);
}

TEST_F(Provisioning, OneWinnerMovementsAreToldFromTheirPairNumbers) {
    // Puts each meeting of two pairs at a table of its own in round 1, on boards 1 and 2, so that
    // these cases differ in their pair numbers alone.
    const auto oneRound = [](std::vector<std::pair<int, int>> pairs) {
        std::vector<tmtest::RoundRow> rows;
        for (size_t i = 0; i < pairs.size(); ++i)
            rows.push_back({int(i) + 1, 1, pairs[i].first, pairs[i].second, 1, 2});
        return rows;
    };
    // Without a stored Winners value the pair numbers decide: north-south 1, 3, 5 and east-west 2,
    // 4, 6 interleave, which means one winner; 1 to 3 and 4 to 6 lie apart, which means two. The
    // Mitchell numbers both directions from 1 and has two as well. A stored value overrules the
    // movement, and a section without movement counts as one winner.
    const struct {
        const char* name;
        std::vector<tmtest::RoundRow> movement;
        QVariant winners;
        bool oneWinner;
    } cases[] = {
        {"Mitchell", tmtest::MitchellMovement(5, 2), {}, false},
        {"Howell", tmtest::HowellMovement(4, 2), {}, true},
        {"Howell stored as two winners", tmtest::HowellMovement(4, 2), 2, false},
        {"Mitchell stored as one winner", tmtest::MitchellMovement(5, 2), 1, true},
        {"one round, interleaved numbers", oneRound({{1, 2}, {3, 4}, {5, 6}}), {}, true},
        {"one round, ranges apart", oneRound({{1, 4}, {2, 5}, {3, 6}}), {}, false},
        {"no movement", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database& db = session(SessionBuilder().mitchell(1));
        // The builder's own movement goes first, or its rows would be judged along with those of
        // the case.
        db.execute(R"(DELETE FROM "RoundData")");
        for (const auto& row : c.movement)
            db.execute(R"(INSERT INTO "RoundData" ("Section", "Table", "Round", "NSPair",
                          "EWPair", "LowBoard", "HighBoard") VALUES (1, ?, ?, ?, ?, ?, ?))",
                       {row.table, row.round, row.nsPair, row.ewPair, row.lowBoard, row.highBoard});
        if (c.winners.isValid())
            db.execute(R"(UPDATE "Section" SET "Winners"=?)", {c.winners});
        EXPECT_EQ(IsOneWinnerSection(1), c.oneWinner);
    }
}

TEST_F(Provisioning, TableGroupsAreFilledFromTheSectionsOrAsOne) {
    Database& db = session(SessionBuilder().mitchell(2).mitchell(2).servedBy(2));
    const auto groups = [&] {
        return db
            .lookup(R"(SELECT group_concat("Group") FROM
                       (SELECT "Group" FROM "Tables" ORDER BY "Section", "Table"))")
            .toText();
    };
    db.execute(R"(UPDATE "Tables" SET "Group"=200 WHERE "Table"=1)");
    // This test has saved no settings yet, and the session counts as one group: the tables with
    // 200 and the untouched ones alike end up with 1.
    NormaliseTableGroups();
    EXPECT_EQ(groups(), "1,1,1,1");

    db.execute(R"(UPDATE "Tables" SET "Group"=0)");
    db.execute(R"(UPDATE "Tables" SET "Group"=300 WHERE "Section"=1 AND "Table"=2)");
    // The settings and the client number must be in place before the call that reads them. The
    // tables of section 2, which this computer serves, get 2; the 300 in section 1 goes back to 0.
    SettingsStore::save("WTCP", "Settings", "GroupSections", "no");
    SettingsStore::save("WTCP", "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 2;
    NormaliseTableGroups(); // section 1 is served by another computer
    EXPECT_EQ(groups(), "0,0,2,2");
}

TEST_F(Provisioning, BoardListsAndRoundBoardCounts) {
    // The result is sorted, has no duplicates and keeps boards 1 to 127; pieces that are no
    // number, zero, negatives and 128 or more drop out. Halves round to the even number. Dropping
    // ends at the 16-bit limits: -4 is left out, but -32769 is an error, as is 32767.5, which
    // rounds to 32768.
    const struct {
        QString list;
        QString normal;
    } lists[] = {{"5, 3,3 ,x,7", "3,5,7"},
                 {"127,128,200,0,-4", "127"},
                 {"2.5,3.5", "2,4"},
                 {"x,,", ""},
                 {"0", ""},
                 {"", ""}};
    for (const auto& l : lists)
        EXPECT_EQ(NormaliseBoardList(l.list), l.normal) << l.list.toStdString();
    // Beyond the 16-bit numbers, by one at either end too: never wrapped to another number.
    for (const char* beyond : {"1,40000", "1,32768", "-32769", "32767.5"})
        EXPECT_EQ(errorNumberOf([beyond] { NormaliseBoardList(beyond); }), ErrorNumber::Overflow)
            << beyond;

    // The arguments are tables, boards a round and rounds: section 1 has 3 tables with 2 rounds of
    // 2 boards, section 2 has 2 tables with 1 round of 3.
    Database& db = session(SessionBuilder().mitchell(3, 2, 2).mitchell(2, 3, 1));
    db.execute(R"(UPDATE "RoundData" SET "LowBoard"=4, "HighBoard"=6
                  WHERE "Section"=1 AND "Table"=1 AND "Round"=1)");
    db.execute(R"(UPDATE "RoundData" SET "CustomBoards"='9,1'
                  WHERE "Section"=1 AND "Table"=2 AND "Round"=1)");
    db.execute(R"(UPDATE "RoundData" SET "CustomBoards"='x,,'
                  WHERE "Section"=1 AND "Table"=3 AND "Round"=1)");
    // Table 1 counts its range, 6 - 4 + 1 = 3, and table 2 its custom list, 2. Table 3's list
    // "x,," has no board left once normalised, so its range of 2 counts again.
    LoadRoundBoards();
    EXPECT_EQ(RunningSession.RoundBoardCount(1, 1, 1), 3);
    EXPECT_EQ(RunningSession.RoundBoardCount(1, 2, 1), 2);
    EXPECT_EQ(RunningSession.RoundBoardCount(1, 3, 1), 2);
    EXPECT_EQ(RunningSession.RoundBoardCount(2, 2, 1), 3);
    // A round within the bounds that the section does not play reads as 0, while section 3 lies
    // outside them and raises an error.
    EXPECT_EQ(RunningSession.RoundBoardCount(2, 2, 2), 0); // section 2 plays one round
    EXPECT_EQ(errorNumberOf([] { RunningSession.RoundBoardCount(3, 1, 1); }),
              ErrorNumber::SubscriptOutOfRange);

    db.execute(R"(DELETE FROM "RoundData")");
    EXPECT_EQ(errorNumberOf([] { LoadRoundBoards(); }), ErrorNumber::InvalidUseOfNull);
}

// A board list beyond the 16-bit numbers stops the loading with a message that says where it
// stands: table, round and field, the list and the piece.
TEST_F(Provisioning, ABoardListBeyondTheNumbersNamesItsRound) {
    Database& db = session(SessionBuilder().mitchell(3, 2, 2));
    db.execute(R"(UPDATE "RoundData" SET "CustomBoards"='3,40000'
                  WHERE "Section"=1 AND "Table"=3 AND "Round"=2)");
    // errorNumberOf gives the number alone; the text is checked here too, so the error is caught
    // by hand, and a load that throws nothing has to be reported as a failure.
    try {
        LoadRoundBoards();
        ADD_FAILURE() << "no error";
    } catch (const TmError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::Overflow);
        EXPECT_EQ(error.description(),
                  "Overflow: RoundData, section 1, table 3, round 2, field CustomBoards holds "
                  "\"3,40000\", whose \"40000\" is beyond the board numbers.");
    }
}

TEST_F(Provisioning, InstalledServicesAnswerFromTheSectionTable) {
    session(SessionBuilder().mitchell(3).letter("C").howell(4).letter("D"));
    tmtest::ProvisioningServicesInstalled services;
    // The lookups below answer from the loaded tables, so the hooks that load them are called
    // first.
    services.hooks().loadSectionTable();
    EXPECT_EQ(SectionTableLetters().letterOf(2), "D");
    EXPECT_EQ(SessionSections::current().letterOf(1), "C");
    EXPECT_EQ(SessionSections::current().groupOf(1), 0);
    EXPECT_TRUE(SessionSections::current().isOneWinnerSection(2));
    EXPECT_FALSE(SectionAppFlags::current().showInApp(1));
    services.hooks().loadRoundBoards();
    // A Howell of four tables has eight pairs and so seven rounds; table 4 in the last of them has
    // the builder's two boards.
    EXPECT_EQ(RunningSession.RoundBoardCount(2, 4, 7), 2);
    services.hooks().eraseRoundBoards();
    EXPECT_TRUE(RunningSession.RoundBoardCount.empty());
}

TEST_F(Provisioning, TheProcessResetForgetsTheProvisionedSession) {
    session(SessionBuilder().mitchell(3));
    SessionOpenHooks hooks;
    InstallProvisioningServices(hooks);
    hooks.loadSectionTable();
    hooks.loadRoundBoards();
    ASSERT_EQ(RunningSession.SectionTable[1].Letter, "A");
    ASSERT_FALSE(RunningSession.RoundBoardCount.empty());

    // The reset also closes the session database. Slot 1 stays readable after it, with an empty
    // letter, and the address comparisons show that the fallback objects themselves are current
    // again.
    ProcessState::resetAll();
    EXPECT_EQ(RunningSession.SectionTable[1].Letter, "");
    EXPECT_TRUE(RunningSession.RoundBoardCount.empty());
    EXPECT_FALSE(OpenSession.SessionDatabase.isOpen());
    EXPECT_EQ(&SessionSections::current(), &SessionSections::fallback());
    EXPECT_EQ(&SectionAppFlags::current(), &SectionAppFlags::fallback());
}
