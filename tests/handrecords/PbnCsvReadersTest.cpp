/*
 * Writes PBN and CSV texts to files, runs the importers on them and compares what the database
 * then holds with holdings worked out from the same deal strings. A stored row reads as the board
 * number, a colon and the holdings joined by bars, so one list comparison covers boards, order and
 * cards. Tests that expect a message box queue its answer before the call that opens it, with
 * several answers in the order of the questions. Two PBN tests also take an expectation from an
 * outside program, and skip that part where it is not installed.
 */
#include "handrecords/CsvReader.h"
#include "handrecords/PbnReader.h"

#include "ImportFixture.h"
#include "PbnParser.h"

#include <QMap>
#include <QProcess>

namespace tmtest {
namespace {

using namespace tally;

class TextReaders : public ImportTest {
protected:
    // The field name is spliced in as a quoted identifier because a column cannot be a bound
    // parameter; section and board are bound.
    int tricks(int section, int board, const char* field) {
        return db()
            .lookup(QString(R"(SELECT "%1" FROM "HandEvaluation"
                                      WHERE "Section" = ? AND "Board" = ?)")
                        .arg(field),
                    {section, board})
            .toInt32();
    }
};

TEST_F(TextReaders, PbnGames) {
    const QByteArray pbn =
        "% PBN 2.1\r\n[Event \"club\"]\r\n\r\n"
        // first seat E, and a table after board and deal, "N" for notrump
        "[Board \"1\"]\n[Deal \"E:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. "
        "...AKQJT98765432\"]\n" +
        table(9, "N") +
        "\n\n\n"
        // deal before board; a table with a line of two tokens
        "[Deal \"N:" +
        deals[1].mid(2).toLatin1() + "\"]\n[Board \"2\"]\n" + table(8).replace("W   C 8", "W C") +
        "\n"
        // the table before the deal is passed over
        "[Board \"3\"]\n" +
        table(7) + "[Deal \"N:" + deals[2].mid(2).toLatin1() +
        "\"]\n\n"
        // a repeated board is passed over whole, and named
        "[Board \"1\"]\n[Deal \"N:" +
        deals[3].mid(2).toLatin1() + "\"]\n";
    const QString path = file("deals.pbn", pbn);
    // A repeated board is judged within one import: section 2 stores its own three boards from the
    // same file and gets its own message.
    for (const int section : {1, 2}) {
        prompts().answerMessage(PromptResult::Ok); // the repeated board is named
        EXPECT_TRUE(ImportPBNFile(section, path));
        EXPECT_TRUE(
            prompts().messages().back().text.contains("board 1 is already stored from line 4"));
        const QStringList rows = stored(section);
        ASSERT_EQ(rows.size(), 3);
        // Rows start from North. A deal that begins at E lists East, South, West, North, so its
        // fourth hand, all clubs, comes first here and East's spades second.
        EXPECT_EQ(rows[0], "1: " + HoldingsOfDeal("N:...AKQJT98765432 AKQJT98765432... "
                                                  ".AKQJT98765432.. ..AKQJT98765432.")
                                       .join('|'));
        EXPECT_EQ(rows[1], "2: " + HoldingsOfDeal(deals[1]).join('|'));
        EXPECT_EQ(rows[2], "3: " + HoldingsOfDeal(deals[2]).join('|'));
    }
    // Board 1 alone has a usable table: one line of board 2's lacks its trick count, and board 3's
    // comes before the deal.
    EXPECT_EQ(evaluations(1), 1);
    EXPECT_EQ(tricks(1, 1, "NorthNotrump"), 9);
    EXPECT_EQ(tricks(1, 1, "SouthNotrump"), 9);
    // East holds one whole suit, whose top cards count 4 + 3 + 2 + 1 = 10.
    EXPECT_EQ(tricks(1, 1, "EastHcp"), 10);
}

// Four declarers times five denominations make the twenty fields. One row with an unknown declarer
// costs the whole table, while the deal is stored and the import still succeeds.
TEST_F(TextReaders, PbnEvaluationNeedsAllTwentyFields) {
    QByteArray bad = table(10);
    bad.replace("S   NT 10", "X   NT 10");
    const QByteArray pbn = "[Board \"4\"]\n[Deal \"N:" + deals[0].mid(2).toLatin1() + "\"]\n" + bad;
    prompts().answerMessage(PromptResult::Ok); // the table left out, in the closing message
    EXPECT_TRUE(ImportPBNFile(1, file("x.pbn", pbn)));
    EXPECT_EQ(stored(1).size(), 1);
    EXPECT_EQ(evaluations(1), 0);
    EXPECT_TRUE(prompts().messages().back().text.contains("X is no declarer"))
        << prompts().messages().back().text.toStdString();
}

TEST_F(TextReaders, PbnDamagedGameIsLeftOutWhole) {
    const QByteArray pbn =
        "[Board \"1\"]\n[Deal \"N:" + deals[0].mid(2).toLatin1() +
        "\"]\n\n[Board \"2\"]\n[Deal \"N:AKQ.J.T\"]\n\n[Board \"3\"]\n[Deal \"N:" +
        deals[2].mid(2).toLatin1() + "\"]\n";
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_TRUE(ImportPBNFile(1, file("x.pbn", pbn)));
    EXPECT_EQ(stored(1).size(), 2);
    EXPECT_TRUE(prompts().messages().back().text.contains("x.pbn"));
    EXPECT_TRUE(prompts().messages().back().text.contains("line 4, board 2"));
}

// Comments and games without blank lines between them: each board gets the deal the outside
// parser reads under it.
TEST_F(TextReaders, PbnCommentsAndRunTogetherGamesAsTheOutsideParserReadsThem) {
    const auto deal = [this](int index) {
        return "[Deal \"" + deals[index].toLatin1() + "\"]\r\n";
    };
    // The brace inside the event's quotes and the one behind the semicolon open no comment, or
    // board 1's deal would be swallowed. The braces under board 2 span a blank line, which must
    // not end the game or the comment. The closing repeat of board 3 carries the same deal as
    // before and brings no message, unlike the differing repeat in PbnGames.
    const QByteArray pbn = "[Event \"{club\"]\r\n[Board \"1\"]\r\n; " + deal(2).trimmed() +
                           " {\r\n" + deal(1) + "\r\n[Board \"2\"]\r\n{\r\n" + deal(1) +
                           "\r\n}\r\n" + deal(2) + "[Board \"3\"]\r\n" + deal(3) +
                           "[Board \"4\"]\r\n{ " + deal(5).trimmed() + " }\r\n" + deal(4) +
                           "[Board \"3\"]\r\n" + deal(3);
    const QString path = file("comments.pbn", pbn);
    EXPECT_TRUE(ImportPBNFile(1, path));
    QStringList expected;
    for (int board = 1; board <= 4; ++board)
        expected << QString::number(board) + ": " + HoldingsOfDeal(deals[board]).join('|');
    EXPECT_EQ(stored(1), expected);
    EXPECT_TRUE(prompts().messages().empty());

    // The skip stands after the checks above, so those run without the outside parser too.
    if (!PbnParserInstalled())
        GTEST_SKIP() << kPbnParserMissing;
    QString error;
    const auto tags = ParsePbnTags(path, &error);
    ASSERT_TRUE(tags) << error.toStdString();
    // QMap keeps its keys sorted, so values() comes out in board order, as the stored rows do.
    QMap<int, QString> theirs; // the first deal after each board tag
    int board = 0;
    for (const QJsonObject& tag : *tags) {
        if (tag["name"] == "Board")
            board = tag["value"].toString().toInt();
        else if (tag["name"] == "Deal" && !theirs.contains(board))
            theirs[board] =
                QString::number(board) + ": " + HoldingsOfDeal(tag["value"].toString()).join('|');
    }
    EXPECT_EQ(stored(1), theirs.values());
}

TEST_F(TextReaders, PbnFromDealer) {
    const QString script = file("d.in", "generate 12\nproduce 12\naction printpbn\n");
    QProcess dealer;
    dealer.start("/usr/games/dealer", {"-s", "27", script});
    // waitForFinished() also returns false when the program could not be started.
    if (!dealer.waitForFinished() || dealer.exitCode() != 0)
        GTEST_SKIP() << "dealer is not installed";
    const QByteArray output = dealer.readAllStandardOutput();
    EXPECT_TRUE(ImportPBNFile(1, file("dealer.pbn", output)));
    QStringList expected;
    int board = 0;
    // Boards are numbered by counting deals. The tag's opening takes 7 characters and the closing
    // quote and bracket 2, so the deal is the line's size less 9, from position 7.
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("[Deal \""))
            expected.push_back(QString::number(++board) + ": " +
                               HoldingsOfDeal(QString(line.mid(7, line.size() - 9))).join('|'));
    ASSERT_EQ(expected.size(), 12);
    EXPECT_EQ(stored(1), expected);
}

TEST_F(TextReaders, CsvChecks) {
    // Sixteen holdings, four suits for each of four hands, plus the board number and one more
    // field make the 18 a line needs.
    const QString good = HoldingsOfDeal(deals[0]).join(',');
    // The first two cases fall at the field count. The third has 18 fields, but its four tens take
    // two characters each, giving 56 in place of 52. The last has 52 characters in the wrong case.
    struct Case {
        const char* name;
        QString line;
        QString error;
    } const cases[] = {
        {"empty line", "", "18 fields, but the current file contains 0 fields"},
        {"19 fields", good + ",7,x,", "contains 19 fields"},
        {"ten as 10", QString(good).replace("T", "10") + ",7,x", "Board 7 does not contain 52"},
        {"lower case", good.toLower() + ",7,x", "Board 7 contains incorrect data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts().answerMessage(PromptResult::Ok);
        EXPECT_FALSE(ValidateCSVHandRecord(CsvFields(c.line)));
        EXPECT_TRUE(prompts().messages().back().text.contains(c.error))
            << prompts().messages().back().text.toStdString();
    }
    // Holdings come hand by hand from North, spades first, so entry 4 is East's spades and entry 5
    // East's hearts. After the change East still has 13 cards and the deal 52, so counting cannot
    // find the duplicate.
    QStringList spades =
        HoldingsOfDeal("N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432");
    // East's ace of hearts becomes a second ace of spades: still four aces.
    spades[5].replace("A", "");
    spades[4] = "A";
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_FALSE(ValidateCSVHandRecord(spades + QStringList{"7", ""}));
    EXPECT_TRUE(prompts().messages().back().text.contains("Board 7 contains incorrect data"));
}

TEST_F(TextReaders, CsvHeaderAnsweredYesAndLfLines) {
    // Eighteen columns let the header pass the field count, so a later check refuses it: Ok
    // answers that message and Yes lets the import go on with the lines below.
    const QString header = QStringList(18, "col").join(',');
    const QByteArray csv = (header + "\n\"" + HoldingsOfDeal(deals[0]).join("\",\"") + "\",7,x\n" +
                            HoldingsOfDeal(deals[1]).join(',') + ",8,x\n")
                               .toLatin1();
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::Yes);
    EXPECT_TRUE(ImportCSVFile(1, file("deals.csv", csv)));
    EXPECT_EQ(stored(1), QStringList({"7: " + HoldingsOfDeal(deals[0]).join('|'),
                                      "8: " + HoldingsOfDeal(deals[1]).join('|')}));
}

TEST_F(TextReaders, CsvNoKeepsTheSectionAsItWas) {
    AddDeal(db(), 1, 1, deals[5]);
    const QStringList before = allRows();
    // The first line is good, the second has a single field. Answering No there must bring back
    // the old deal and leave no trace of the good line.
    const QByteArray csv = (HoldingsOfDeal(deals[0]).join(',') + ",7,x\r\nbroken\r\n").toLatin1();
    prompts().answerMessage(PromptResult::Yes); // overwrite
    prompts().answerMessage(PromptResult::Ok);
    prompts().answerMessage(PromptResult::No);
    EXPECT_FALSE(ImportCSVFile(1, file("deals.csv", csv)));
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(prompts().messages().back().defaultButton, 2);
}

// No deal is stored in the section, so there is no overwrite question and no answer is queued. The
// leftover evaluation has the same board number as the imported deal and must not pass to it.
TEST_F(TextReaders, SectionWithoutDealsLosesStaleAnalyses) {
    db().execute(
        R"(INSERT INTO "HandEvaluation" ("Section", "Board", "NorthSpades") VALUES (1, 7, 9))");
    const QByteArray csv = (HoldingsOfDeal(deals[0]).join(',') + ",7,x").toLatin1();
    EXPECT_TRUE(ImportCSVFile(1, file("deals.csv", csv)));
    EXPECT_EQ(evaluations(1), 0);
}

} // namespace
} // namespace tmtest
