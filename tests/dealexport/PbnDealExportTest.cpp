/*
 * Checks the PBN export of plain deals, from the exact text of a file to the ways an export can
 * stop. Each section with deals gets a file, and the name carries the section when there are
 * several. Tests queue one answer for each box they expect, run the export, then compare the
 * boxes, the files and a read-back by the importer. The last ones cover missing data and failed
 * writes, where the error is either shown in a box or raised to the caller.
 */
#include "DealExportFixture.h"
#include "support/ErrorNumber.h"
#include "support/FileSizeLimit.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>

namespace tmtest {
namespace {

using namespace tally;

// The result table of a board without a HandEvaluation row: the seats and strains are listed but
// the tricks are blank. The last two line ends leave the empty lines that close a game.
const char* const kEmptyTable = "N  S  \nN  H  \nN  D  \nN  C  \nN NT  \n"
                                "E  S  \nE  H  \nE  D  \nE  C  \nE NT  \n"
                                "S  S  \nS  H  \nS  D  \nS  C  \nS NT  \n"
                                "W  S  \nW  H  \nW  D  \nW  C  \nW NT  \n\n\n";

TEST_F(DealExportTest, OneSectionWritesEachBoardOnceWithTheEventOnTheFirstGame) {
    rounds(1, {{1, 2}, {3, 3}});
    deals(1, 1, 3);
    // Only board 1 is evaluated, so boards 2 and 3 show the empty trick string and the empty
    // table.
    evaluate(1, 1, {9, 10, 3, 4, 8}, {4, 3, 10, 9, 5});
    answerOk();
    m_exporter.generatePBNFile();

    // The first game has the event in full and later ones "#", which in PBN repeats the value of
    // the game before. DoubleDummyTricks has one hex digit for each count, for N, S, E, W in turn,
    // each NT S H D C: {9, 10, 3, 4, 8} becomes "9a348". The result table gives the same counts in
    // decimal, but with the seats as N, E, S, W and the strains as S H D C NT.
    const QByteArray expected =
        CrLf("[Event \"Club\"]\n[Site \"Hall\"]\n[Date \"2026.03.07\"]\n[Board \"1\"]\n"
             "[North \"?\"]\n[East \"?\"]\n[South \"?\"]\n[West \"?\"]\n"
             "[Dealer \"N\"]\n[Vulnerable \"None\"]\n"
             "[Deal \"N:Q864.8.AQ8643.K8 AT2.KT9.KT92.Q74 73.AJ7532.75.J63 KJ95.Q64.J.AT952\"]\n"
             "[Scoring \"?\"]\n[Declarer \"\"]\n[Contract \"\"]\n[Result \"\"]\n[Auction \"?\"]\n"
             "[DoubleDummyTricks \"9a3489a34843a9543a95\"]\n"
             "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\n"
             "N  S 10\nN  H  3\nN  D  4\nN  C  8\nN NT  9\n"
             "E  S  3\nE  H 10\nE  D  9\nE  C  5\nE NT  4\n"
             "S  S 10\nS  H  3\nS  D  4\nS  C  8\nS NT  9\n"
             "W  S  3\nW  H 10\nW  D  9\nW  C  5\nW NT  4\n\n\n") +
        CrLf("[Event \"#\"]\n[Site \"#\"]\n[Date \"#\"]\n[Board \"2\"]\n"
             "[North \"?\"]\n[East \"?\"]\n[South \"?\"]\n[West \"?\"]\n"
             "[Dealer \"E\"]\n[Vulnerable \"NS\"]\n"
             "[Deal \"N:72.Q975..JT87653 63.K8.AK75432.Q4 JT984.T432.T98.9 AKQ5.AJ6.QJ6.AK2\"]\n"
             "[Scoring \"?\"]\n[Declarer \"\"]\n[Contract \"\"]\n[Result \"\"]\n[Auction \"?\"]\n"
             "[DoubleDummyTricks \"\"]\n"
             "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\n") +
        CrLf(kEmptyTable) +
        CrLf("[Event \"#\"]\n[Site \"#\"]\n[Date \"#\"]\n[Board \"3\"]\n"
             "[North \"?\"]\n[East \"?\"]\n[South \"?\"]\n[West \"?\"]\n"
             "[Dealer \"S\"]\n[Vulnerable \"EW\"]\n"
             "[Deal \"N:T74.K95.J643.AT5 J62.3.AQT52.J874 AQ953.QJT.K9.Q62 K8.A87642.87.K93\"]\n"
             "[Scoring \"?\"]\n[Declarer \"\"]\n[Contract \"\"]\n[Result \"\"]\n[Auction \"?\"]\n"
             "[DoubleDummyTricks \"\"]\n"
             "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\n") +
        CrLf(kEmptyTable);
    EXPECT_EQ(bytes(m_folder + "/deals.pbn"), expected);
    EXPECT_EQ(shown(), QStringList{"PBN data|File exported to: " + m_folder +
                                   "/deals.pbn (DLL Version: 1:0:62)"});
    expectReadsBack(m_folder + "/deals.pbn", 1, 3);
}

TEST_F(DealExportTest, SeveralSectionsGoToOneFileEachThatOpensWithAFullGame) {
    // Dots in the folder names show that the section goes into the file name and not into the path
    // before it.
    const QString folder = m_folder + "/j.doe/.x";
    QDir().mkpath(folder);
    m_exporter.setOutputFile(folder + "/deals.pbn");
    // Section 2 is stored first, yet the boxes must come for A and then B: the order follows the
    // section, not the insertion.
    rounds(2, {{1, 2}});
    rounds(1, {{1, 2}});
    deals(2, 1, 2);
    deals(1, 1, 2);
    // Each file written brings its own box, so two answers are needed.
    answerOk(2);
    m_exporter.generatePBNFile();

    const QString a = folder + "/deals - Section A.pbn";
    const QString b = folder + "/deals - Section B.pbn";
    // Only the box of the last file has the long form of the version text.
    EXPECT_EQ(shown(), (QStringList{"PBN data|File exported to: " + a + " (1:0:62)",
                                    "PBN data|File exported to: " + b + " (DLL Version: 1:0:62)"}));
    for (const QString& file : {a, b}) {
        // Each file has to stand alone: "#" in its first game would have no earlier game to refer
        // to.
        const QByteArray text = bytes(file);
        EXPECT_TRUE(
            text.startsWith(CrLf("[Event \"Club\"]\n[Site \"Hall\"]\n[Date \"2026.03.07\"]\n"
                                 "[Board \"1\"]\n")))
            << file.toStdString();
        EXPECT_EQ(text.count("[Board "), 2) << file.toStdString();
        EXPECT_EQ(text.count("[Event \"#\"]"), 1) << file.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder + "/deals.pbn"));
    expectReadsBack(a, 1, 2);
    expectReadsBack(b, 2, 2);
}

// Two sections lettered alike (the "A" of two sessions) would share one file: each gets a file
// of its own, its name telling the sections apart, and the box says which file holds which.
TEST_F(DealExportTest, SectionsLetteredAlikeGetAFileEach) {
    m_exporter.setSections({{1, "A"}, {2, "A"}});
    rounds(1, {{1, 2}});
    // The sections differ in length, two boards against three, so the read-back counts would show
    // up files with swapped contents.
    rounds(2, {{1, 3}});
    deals(1, 1, 2);
    deals(2, 1, 3);
    // The member pointer lets both formats run through the same checks; only the caption and the
    // version text differ, and the DUP boxes have no version.
    const struct {
        const char* extension;
        void (genPBN::*generate)();
        QString caption, version, lastVersion;
    } kinds[] = {
        {"pbn", &genPBN::generatePBNFile, "PBN data|", " (1:0:62)", " (DLL Version: 1:0:62)"},
        {"dup", &genPBN::generateDUPFile, "DUP data|", "", ""},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        // shown() collects across exports, so the PBN boxes must go before the DUP ones are
        // compared.
        prompts().clear();
        m_exporter.setOutputFile(m_folder + "/deals." + kind.extension);
        answerOk(2);
        (m_exporter.*kind.generate)();
        const QString first = m_folder + "/deals - Section A (section 1)." + kind.extension;
        const QString second = m_folder + "/deals - Section A (section 2)." + kind.extension;
        EXPECT_EQ(shown(),
                  (QStringList{kind.caption + "File exported to: " + first + kind.version,
                               kind.caption + "File exported to: " + second + kind.lastVersion}));
        expectReadsBack(first, 1, 2);
        expectReadsBack(second, 2, 3);
    }
}

TEST_F(DealExportTest, AMissingBoardIsAskedAboutAndKeepsItsPlace) {
    rounds(1, {{1, 3}});
    deals(1, 1, 1);
    deals(1, 3, 3);
    const QString question =
        "PBN Data|The board numbers are not continuous. Bogus record(s) will be created. Proceed?";

    // After No there is no further box and no file.
    prompts().answerMessage(PromptResult::No);
    m_exporter.generatePBNFile();
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_FALSE(QFile::exists(m_folder + "/deals.pbn"));

    // Yes answers the question again and Ok the closing box.
    prompts().answerMessage(PromptResult::Yes);
    answerOk();
    m_exporter.generatePBNFile();
    const QByteArray text = bytes(m_folder + "/deals.pbn");
    // The made-up game keeps board 2 in its place, with dealer and vulnerability taken from the
    // number. Declarer, contract and result are "?" here, while a board with a deal but no result
    // has them empty.
    const QByteArray missing =
        CrLf(
            "[Event \"#\"]\n[Site \"#\"]\n[Date \"#\"]\n[Board \"2\"]\n"
            "[North \"?\"]\n[East \"?\"]\n[South \"?\"]\n[West \"?\"]\n"
            "[Dealer \"E\"]\n[Vulnerable \"NS\"]\n"
            "[Deal \"N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432\"]\n"
            "[Scoring \"?\"]\n[Declarer \"?\"]\n[Contract \"?\"]\n[Result \"?\"]\n[Auction \"?\"]\n"
            "[DoubleDummyTricks \"\"]\n"
            "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\n") +
        CrLf(kEmptyTable);
    EXPECT_TRUE(text.contains(missing));
    EXPECT_EQ(text.count("[Event \"Club\"]"), 1);
    expectReadsBack(m_folder + "/deals.pbn", 1, 3);
}

TEST_F(DealExportTest, NothingToExportOrNoEventDate) {
    answerOk();
    m_exporter.generatePBNFile();
    EXPECT_EQ(shown(), QStringList{"PBN Data|The database contains no HandRecords, export to PBN "
                                   "not possible"});

    // A new exporter has no database, sections or event, so each getter raises its own error. The
    // checks run in this order because the settings below are added step by step.
    genPBN fresh;
    EXPECT_EQ(errorNumberOf([&] { fresh.eventDate(); }), ErrorNumber::TypeMismatch);
    EXPECT_EQ(errorNumberOf([&] { fresh.zittingLijnInfo(1); }), ErrorNumber::ObjectVariableNotSet);
    fresh.setDatabase(m_db);
    fresh.setOutputFile(m_folder + "/fresh.pbn");
    rounds(1, {{1, 1}});
    deals(1, 1, 1);
    // Database, rounds and deals are present now and only the event is missing. The export fails
    // on the date before it leaves any file behind.
    EXPECT_EQ(errorNumberOf([&] { fresh.generatePBNFile(); }), ErrorNumber::TypeMismatch);
    EXPECT_FALSE(QFile::exists(m_folder + "/fresh.pbn"));

    // The last millisecond of a year shows that the date and time come back unrounded.
    const QDateTime late(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    fresh.setEvent("E", "S", late);
    EXPECT_EQ(fresh.eventDate(), late);
    EXPECT_EQ(m_exporter.zittingLijnInfo(2), "B");
    // A section that is not in the list gives an empty text, not an error.
    EXPECT_EQ(m_exporter.zittingLijnInfo(3), "");
}

// The file of section 1 is finished when the export reaches section 2, and a failure there is
// shown in a box that ends the export. The file of the last section is finished at the end, and a
// failure there is raised to the caller instead.
TEST_F(DealExportTest, AFailedWriteAtASectionChangeIsShownAndAtTheLastFileRaised) {
    rounds(1, {{1, 1}});
    rounds(2, {{1, 1}});
    deals(1, 1, 1);
    deals(2, 1, 1);
    m_exporter.setOutputFile(m_folder + "/gone/deals.pbn");
    answerOk();
    m_exporter.generatePBNFile();
    EXPECT_EQ(shown(),
              QStringList{"PBN data|Error writing PBN file, please contact software supplier"});

    // With the deals of section 2 gone, section 1 is the last file, so the same missing folder now
    // raises PathNotFound. No answer is queued because no box is expected.
    m_db.execute(R"(DELETE FROM "HandRecord" WHERE "Section" = 2)");
    EXPECT_EQ(errorNumberOf([&] { m_exporter.generatePBNFile(); }), ErrorNumber::PathNotFound);
}

TEST_F(DealExportTest, AFailedWriteLeavesTheFileThatWasThere) {
    rounds(1, {{1, 3}});
    deals(1, 1, 3);
    const QString target = m_folder + "/deals.pbn";
    writeTextFile(target, "good deals");
    // Files may grow no larger than a few bytes while the export writes.
    long error = 0;
    {
        // The limit holds until the end of the block, so `error` is declared outside it to outlive
        // it. Three games need far more than 64 bytes, so the write is bound to break off partway.
        const tmtest::FileSizeLimit limit(64);
        error = errorNumberOf([&] { m_exporter.generatePBNFile(); });
    }
    EXPECT_EQ(error, ErrorNumber::PathFileAccess);
    // The old text is still whole, which it could not be if the export had written straight over
    // the target.
    EXPECT_EQ(bytes(target), "good deals");
}

} // namespace
} // namespace tmtest
