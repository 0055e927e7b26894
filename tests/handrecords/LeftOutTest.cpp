#include "handrecords/CsvReader.h"
#include "handrecords/PbnReader.h"

#include "ImportFixture.h"

#include <random>

namespace tmtest {
namespace {

using namespace tally;

// Every import here replaces the deals and analysis of section 1 while section 2, which holds
// deals and an analysis too, stays as it was; whatever the file held that was not stored is
// told in one message at the end.
class LeftOut : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        for (int board = 1; board <= 3; ++board) {
            AddDeal(db(), 1, board, deals[20 + board]);
            AddDeal(db(), 2, board, deals[30 + board]);
        }
        db().execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board", "NorthSpades")
                        VALUES (1, 1, 9), (2, 1, 8))");
        otherSection = rowsOf(2);
    }
    // Imports into section 1 after the overwrite question; the messages after it.
    QStringList import(const std::function<bool(int, const QString&)>& reader, const char* name,
                       const QByteArray& bytes, bool notice) {
        prompts().clear();
        prompts().answerMessage(PromptResult::Yes);
        if (notice)
            prompts().answerMessage(PromptResult::Ok);
        EXPECT_TRUE(reader(1, file(name, bytes)));
        QStringList said;
        for (size_t at = 1; at < prompts().messages().size(); ++at)
            said << prompts().messages()[at].text;
        EXPECT_EQ(rowsOf(2), otherSection);
        return said;
    }
    QString row(int board, const QString& deal) const {
        return QString::number(board) + ": " + HoldingsOfDeal(deal).join('|');
    }
    static QString hands(const QString& deal) { return deal.mid(2); }

    QStringList otherSection;
};

TEST_F(LeftOut, PbnGames) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray d1 = deals[1].toLatin1(), d2 = deals[2].toLatin1();
    struct Case {
        const char* name;
        QByteArray pbn;
        QStringList rows;
        QStringList notice; // none: no message
    } const cases[] = {
        {"byte-order mark before a later game",
         bom + pbnGame(1, deals[1]) + bom + pbnGame(2, deals[2]),
         {row(1, deals[1]), row(2, deals[2])},
         {}},
        {"lower-case tag names",
         "[board \"1\"]\n[deal \"" + d1 + "\"]\n\n[BOARD \"2\"]\n[DEAL \"" + d2 + "\"]\n",
         {row(1, deals[1]), row(2, deals[2])},
         {}},
        {"a tab after the tag name",
         "[Board\t\"1\"]\n[Deal\t\"" + d1 + "\"]\n",
         {row(1, deals[1])},
         {}},
        {"lines indented, a blank line of a tab",
         "\t[Board \"1\"]\n  [Deal \"" + d1 + "\"]\n\t\n\t[Board \"2\"]\n\t[Deal \"" + d2 + "\"]\n",
         {row(1, deals[1]), row(2, deals[2])},
         {}},
        {"lower-case first seats",
         pbnGame(1, "e:" + hands(deals[1])) + pbnGame(2, "w:" + hands(deals[2])),
         {row(1, "E:" + hands(deals[1])), row(2, "W:" + hands(deals[2]))},
         {}},
        {"the file ends inside the last game's board tag",
         pbnGame(1, deals[1]) + pbnGame(2, deals[2]) + "[Board \"3",
         {row(1, deals[1]), row(2, deals[2])},
         {"2 games stored, 1 left out", "line 7", "the file ends inside a tag"}},
        {"the file ends inside the tag name",
         pbnGame(1, deals[1]) + "[Bo",
         {row(1, deals[1])},
         {"1 game stored, 1 left out", "line 4", "the file ends inside a tag"}},
        {"a first seat that is no seat",
         pbnGame(1, deals[1]) + pbnGame(2, "X:" + hands(deals[2])) + pbnGame(3, deals[3]),
         {row(1, deals[1]), row(3, deals[3])},
         {"2 games stored, 1 left out", "line 4, board 2", "\"X\" is no seat"}},
        {"a board repeated with its deal, as in a file of results",
         pbnGame(1, deals[1]) + pbnGame(1, deals[1]) + "[Board \"1\"]\n[Deal \"#\"]\n\n" +
             "[Board \"1\"]\n[Result \"9\"]\n",
         {row(1, deals[1])},
         {}},
        {"a repeated board whose deal cannot be read",
         pbnGame(1, deals[1]) + pbnGame(1, "X:" + hands(deals[1])) + pbnGame(2, deals[2]),
         {row(1, deals[1]), row(2, deals[2])},
         {"2 games stored, 1 left out",
          "line 4, board 1: board 1 is already stored from line 1, and this game's deal cannot "
          "be read: The deal's first seat \"X\" is no seat"}},
        {"a repeated board, a game without deal and one without board",
         pbnGame(1, deals[1]) + pbnGame(1, deals[2]) + "[Board \"4\"]\n\n[Deal \"" + d2 + "\"]\n",
         {row(1, deals[1])},
         {"1 game stored, 3 left out",
          "line 4, board 1: board 1 is already stored from line 1 with another deal",
          "line 7, board 4: no deal", "line 9: no board number"}},
        // A board tag starts a game whether or not a blank line comes before it.
        {"games without blank lines, a board repeated with its deal",
         "[Board \"1\"]\n[Deal \"" + d1 + "\"]\n[Board \"1\"]\n[Deal \"" + d1 +
             "\"]\n[Board \"2\"]\n[Deal \"" + d2 + "\"]\n",
         {row(1, deals[1]), row(2, deals[2])},
         {}},
        {"a file of results without blank lines, a game for each table",
         "[Board \"1\"]\n[Deal \"" + d1 + "\"]\n[Result \"9\"]\n[Board \"1\"]\n[Deal \"" + d1 +
             "\"]\n[Result \"8\"]\n[Board \"2\"]\n[Deal \"" + d2 +
             "\"]\n[Result \"7\"]\n[Board \"2\"]\n[Deal \"#\"]\n",
         {row(1, deals[1]), row(2, deals[2])},
         {}},
        {"a bad deal among games without blank lines",
         pbnGame(1, deals[1]).chopped(2) + pbnGame(2, "X:" + hands(deals[2])).chopped(2) +
             pbnGame(3, deals[3]).chopped(2) + pbnGame(4, deals[4]).chopped(2) +
             pbnGame(5, deals[5]),
         {row(1, deals[1]), row(3, deals[3]), row(4, deals[4]), row(5, deals[5])},
         {"4 games stored, 1 left out", "line 3, board 2: The deal's first seat \"X\""}},
        {"a board tag missing or unreadable among games without blank lines",
         "[Board \"1\"]\n[Deal \"" + d1 + "\"]\n[Deal \"" + d2 + "\"]\n[Board \"3\"]\n[Deal \"" +
             deals[3].toLatin1() + "\"]\n[Board\"4\"]\n[Deal \"" + deals[4].toLatin1() + "\"]\n",
         {row(1, deals[1])},
         {"1 game stored, 2 left out",
          "line 4, board 3: the games of lines 3 to 5 run together without blank lines and "
          "hold 1 board and 2 deals, so which deal is this board's cannot be told",
          "line 7: no board number"}},
        {"a deal of four void hands",
         pbnGame(1, deals[1]) + pbnGame(2, "N:... ... ... ..."),
         {row(1, deals[1])},
         {"1 game stored, 1 left out", "line 4, board 2: Board 2 contains incorrect data. "
                                       "North holds 0 cards"}},
        // Comments are passed over whole, their tags too; the lines keep their numbers.
        {"a deal inside a brace comment",
         "[Board \"1\"]\n{\n[Deal \"" + d2 + "\"]\n}\n[Deal \"" + d1 + "\"]\n",
         {row(1, deals[1])},
         {}},
        {"whole games inside a brace comment, a blank line in it",
         pbnGame(1, deals[1]) + "{ left out:\n" + pbnGame(2, deals[2]) + pbnGame(4, deals[4]) +
             "}\n" + pbnGame(3, "X:" + hands(deals[3])) + pbnGame(5, deals[5]),
         {row(1, deals[1]), row(5, deals[5])},
         {"2 games stored, 1 left out", "line 12, board 3"}},
        {"braces inside a quoted value, a comment after a tag, a semicolon comment",
         "[Event \"{club\"]\n[Board \"1\"] {the first}\n; [Deal \"" + d2 + "\"] {\n[Deal \"" + d1 +
             "\"] ; }\n",
         {row(1, deals[1])},
         {}},
        {"a comment never closed",
         pbnGame(1, deals[1]) + "{ cut off here\n" + pbnGame(2, deals[2]),
         {row(1, deals[1])},
         {"1 game stored, 1 left out",
          "line 4: a comment opens here and is never closed: the rest of the file is not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList said = import(ImportPBNFile, "games.pbn", c.pbn, !c.notice.isEmpty());
        EXPECT_EQ(stored(1), c.rows);
        EXPECT_EQ(evaluations(1), 0);
        const QString text = said.join('\n');
        EXPECT_EQ(said.size(), c.notice.isEmpty() ? 0 : 1) << text.toStdString();
        for (const QString& part : c.notice)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

// Games run together without blank lines read alike with the deal before or after the board
// tag: each board gets the deal the file gives it. Where a board could have either of two
// deals, each board of that stretch is named and none of them stored.
TEST_F(LeftOut, PbnRunTogetherGamesInEitherTagOrder) {
    const auto deal = [this](int index) { return "[Deal \"" + deals[index].toLatin1() + "\"]\n"; };
    const auto board = [](int number) { return "[Board \"" + QByteArray::number(number) + "\"]\n"; };
    struct Case {
        const char* name;
        QByteArray pbn;
        QList<int> boards; // stored, board n with deals[n]
        QStringList notice; // none: no message
    } const cases[] = {
        {"deal before the board tag",
         deal(1) + board(1) + deal(2) + board(2) + deal(3) + board(3),
         {1, 2, 3},
         {}},
        {"deal after the board tag",
         board(1) + deal(1) + board(2) + deal(2) + board(3) + deal(3),
         {1, 2, 3},
         {}},
        {"both orders mixed, other tags between",
         "[Event \"club\"]\n" + deal(1) + board(1) + "[Result \"9\"]\n" + board(2) + deal(2) +
             deal(3) + "[Dealer \"S\"]\n" + board(3) + board(4) + deal(4),
         {1, 2, 3, 4},
         {}},
        {"deal before the board tag, with blank lines",
         deal(1) + board(1) + "\n" + deal(2) + board(2) + "\n" + deal(3) + board(3),
         {1, 2, 3},
         {}},
        {"a file of results, deal before the board tag, a game without deal",
         deal(1) + board(1) + "[Result \"9\"]\n[Deal \"#\"]\n" + board(1) + deal(2) + board(2) +
             board(2) + "[Result \"7\"]\n",
         {1, 2},
         {}},
        {"a file of results, deal after the board tag, a game without deal",
         board(1) + deal(1) + board(1) + "[Result \"9\"]\n" + board(2) + deal(2),
         {1, 2},
         {}},
        {"a deal between two boards, each of which may be its board",
         board(5) + deal(5) + "\n" + deal(1) + board(1) + deal(2) + board(2) + deal(3),
         {5},
         {"1 game stored, 2 left out",
          "line 5, board 1: the games of lines 4 to 8 run together without blank lines and hold "
          "2 boards and 3 deals, so which deal is this board's cannot be told: part the games "
          "with blank lines",
          "line 7, board 2: the games of lines 4 to 8"}},
        {"a board without deal among games run together, clear games around it",
         board(1) + deal(1) + deal(2) + board(2) + board(3) + deal(3) + board(4) + board(5) +
             deal(5),
         {1, 2, 5},
         {"3 games stored, 2 left out", "line 5, board 3: the games of lines 5 to 7",
          "line 7, board 4: the games of lines 5 to 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList said = import(ImportPBNFile, "games.pbn", c.pbn, !c.notice.isEmpty());
        QStringList rows;
        for (const int number : c.boards)
            rows << row(number, deals[number]);
        EXPECT_EQ(stored(1), rows);
        const QString text = said.join('\n');
        EXPECT_EQ(said.size(), c.notice.isEmpty() ? 0 : 1) << text.toStdString();
        for (const QString& part : c.notice)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

// In games run together, a table between two games may be the analysis of either: a writer may
// put each game's table before its tags or after them, or write it twice. A table is read only
// where it can be no other game's (before the block's first game, after its last, or beside a
// game that has a table of other tricks), and named otherwise; a board never stores the table of
// another.
TEST_F(LeftOut, PbnTablesOfGamesRunTogether) {
    const auto deal = [this](int index) { return "[Deal \"" + deals[index].toLatin1() + "\"]\n"; };
    const auto board = [](int number) { return "[Board \"" + QByteArray::number(number) + "\"]\n"; };
    // Board n's table gives every seat 6 + n tricks.
    const auto tableOf = [](int number) { return table(6 + number); };
    QByteArray tableFirst, tableLast, evenTablesFirst;
    for (int number = 1; number <= 6; ++number) {
        tableFirst += tableOf(number) + deal(number) + board(number);
        tableLast += board(number) + deal(number) + tableOf(number);
        evenTablesFirst += (number % 2 == 0 ? tableOf(number) : QByteArray()) + deal(number) +
                           board(number);
    }
    const QString between = "the double-dummy table stands between the games of ";
    struct Case {
        const char* name;
        QByteArray pbn;
        QList<int> boards;    // stored, each with its own table
        QList<int> analysed;  // of those, the boards whose table is stored
        QStringList notice;   // none: no message
    } const cases[] = {
        {"a table between two games may be either's",
         board(1) + deal(1) + tableOf(2) + board(2) + deal(2),
         {1, 2},
         {},
         {"2 games stored, 0 left out", "1 double-dummy table left out",
          "line 3, board 1: " + between +
              "board 1 and board 2, run together without blank "
              "lines, and may be the analysis of either, so it is not read: part the games with "
              "blank lines"}},
        {"table, deal and board throughout",
         tableFirst,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6},
         {}},
        {"board, deal and table throughout", tableLast, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {}},
        {"tables before their games, odd boards without one",
         tableOf(1) + evenTablesFirst,
         {1, 2, 3, 4, 5, 6},
         {1, 2},
         {"2 double-dummy tables left out", between + "board 3 and board 4",
          between + "board 5 and board 6"}},
        {"no table, a table before its tags, a table after its tags",
         board(1) + deal(1) + tableOf(2) + board(2) + deal(2) + board(3) + deal(3) + tableOf(3),
         {1, 2, 3},
         {3},
         {"1 double-dummy table left out", "line 3, board 1: " + between + "board 1 and board 2"}},
        {"a table written twice after its game",
         board(1) + deal(1) + tableOf(1) + tableOf(1) + board(2) + deal(2),
         {1, 2},
         {},
         {"2 double-dummy tables left out", "line 3, board 1: " + between + "board 1 and board 2",
          "line 24, board 1: " + between + "board 1 and board 2"}},
        {"a table written twice before its game",
         board(1) + deal(1) + tableOf(2) + tableOf(2) + board(2) + deal(2),
         {1, 2},
         {},
         {"2 double-dummy tables left out", "line 3, board 1: " + between,
          "line 24, board 1: " + between}},
        {"tables at both ends and one between: no way to give each to one game",
         tableOf(1) + board(1) + deal(1) + tableOf(2) + board(2) + deal(2) + tableOf(3),
         {1, 2},
         {},
         {"3 double-dummy tables left out",
          "line 1, board 1: the double-dummy tables of these games run together without blank "
          "lines cannot each be given to one game, so none of them is read: part the games with "
          "blank lines",
          "line 24, board 1: the double-dummy tables of these games",
          "line 47, board 2: the double-dummy tables of these games"}},
        {"tables on both sides: two between games are one of each",
         tableOf(1) + board(1) + deal(1) + board(2) + deal(2) + tableOf(2) + tableOf(3) + board(3) +
             deal(3),
         {1, 2, 3},
         {1, 2, 3},
         {}},
        {"tables on both sides: a game with a table of its own leaves the next one its table",
         tableOf(1) + board(1) + deal(1) + board(2) + deal(2) + tableOf(2) + tableOf(3) + board(3) +
             deal(3) + tableOf(4) + board(4) + deal(4),
         {1, 2, 3, 4},
         {1, 2, 3, 4},
         {}},
        {"three tables between two games: one, then the other's twice",
         board(1) + deal(1) + tableOf(1) + tableOf(2) + tableOf(2) + board(2) + deal(2),
         {1, 2},
         {1, 2},
         {"1 double-dummy table left out", "line 45, board 2: board 2 has its double-dummy "
                                           "table from line 24 already"}},
        {"a table between the board and deal tags of a game run together with others",
         board(1) + tableOf(1) + deal(1) + board(2) + deal(2),
         {1, 2},
         {},
         {"1 double-dummy table left out",
          "line 2, board 1: the double-dummy table stands "
          "between the game's board and deal tags, so it is not read"}},
        {"a second table of one game",
         board(1) + deal(1) + tableOf(1) + tableOf(2),
         {1},
         {1},
         {"1 double-dummy table left out", "line 24, board 1: board 1 has its double-dummy "
                                           "table from line 3 already"}},
        {"games parted by blank lines keep their tables after their tags",
         board(1) + deal(1) + tableOf(1) + "\n" + tableOf(2) + board(2) + deal(2),
         {1, 2},
         {1},
         {"line 25, board 2: the double-dummy table comes before the game's board and deal tags"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList said = import(ImportPBNFile, "tables.pbn", c.pbn, !c.notice.isEmpty());
        QStringList rows;
        for (const int number : c.boards)
            rows << row(number, deals[number]);
        EXPECT_EQ(stored(1), rows);
        QStringList expected, analysed;
        for (const int number : c.analysed)
            expected << QString("%1: %2").arg(number).arg(6 + number);
        db::Recordset tables = db().openForwardOnly(
            R"(SELECT "Board", "NorthSpades", "WestNotrump" FROM "HandEvaluation"
               WHERE "Section" = 1 ORDER BY "Board")");
        for (; !tables.eof(); tables.moveNext()) {
            EXPECT_EQ(tables[1].toInt32(), tables[2].toInt32()); // one table, whole
            analysed << tables[0].toText() + ": " + tables[1].toText();
        }
        EXPECT_EQ(analysed, expected);
        const QString text = said.join('\n');
        EXPECT_EQ(said.size(), c.notice.isEmpty() ? 0 : 1) << text.toStdString();
        for (const QString& part : c.notice)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

// Files as writers make them: games run together or parted by blank lines, each game's table
// before its board and deal tags, after them, on both sides, twice on one side or not at all.
// Each board stores no table or the one written for it, never another's; a table written for a
// board that stores none is named; and a table that can be no other game's is read: after a
// game parted from the rest by blank lines, before the first game of a block or after its last.
TEST_F(LeftOut, PbnTablesAsWritersPlaceThem) {
    enum Place { None, Before, After, Around, TwiceBefore, TwiceAfter };
    struct Written {
        int board = 0;
        Place place = None;
        QList<int> tableLines;
        bool alone = false, first = false, last = false; // in its block
    };
    std::mt19937 random(2027);
    const auto pick = [&random](int count) { return int(random() % unsigned(count)); };
    int read = 0, named = 0;
    for (int written = 0; written < 200; ++written) {
        SCOPED_TRACE(written);
        // Boards 1 to 13 in any order; board n's table gives every seat n tricks.
        QList<int> boards;
        for (int number = 1; number <= 13; ++number)
            boards << number;
        std::shuffle(boards.begin(), boards.end(), random);
        std::vector<Written> games(size_t(2 + pick(4)));
        QByteArray pbn;
        int line = 1;
        int tablesLeft = 5; // so that the message names every table it leaves out
        const auto addTable = [&](Written& game) {
            game.tableLines << line;
            pbn += table(game.board);
            line += 21;
        };
        const auto addTags = [&](const Written& game) {
            const QByteArray board = "[Board \"" + QByteArray::number(game.board) + "\"]\n";
            const QByteArray deal = "[Deal \"" + deals[game.board].toLatin1() + "\"]\n";
            pbn += pick(2) ? board + deal : deal + board;
            line += 2;
        };
        bool blockStarts = true;
        for (size_t index = 0; index < games.size(); ++index) {
            Written& game = games[index];
            game.board = boards[qsizetype(index)];
            const int copies[] = {0, 1, 1, 2, 2, 2};
            game.place = Place(pick(6));
            if (copies[game.place] > tablesLeft)
                game.place = None;
            tablesLeft -= copies[game.place];
            game.first = blockStarts;
            if (game.place == Before || game.place == Around || game.place == TwiceBefore)
                addTable(game);
            if (game.place == TwiceBefore)
                addTable(game);
            addTags(game);
            if (game.place == After || game.place == Around || game.place == TwiceAfter)
                addTable(game);
            if (game.place == TwiceAfter)
                addTable(game);
            blockStarts = index + 1 == games.size() || pick(3) == 0;
            game.last = blockStarts;
            game.alone = game.first && game.last;
            if (blockStarts && index + 1 < games.size()) {
                pbn += "\n";
                ++line;
            }
        }
        prompts().clear();
        prompts().answerMessage(PromptResult::Yes);
        prompts().answerMessage(PromptResult::Ok);
        ASSERT_TRUE(ImportPBNFile(1, file("written.pbn", pbn)));
        const QString notice =
            prompts().pendingAnswers() == 0 ? prompts().messages().back().text : QString();
        prompts().clear();
        EXPECT_EQ(stored(1).size(), qsizetype(games.size())) << pbn.toStdString();

        for (const Written& game : games) {
            SCOPED_TRACE(game.board);
            const QString row = db().lookup(QString(R"(SELECT "NorthSpades" || ',' || "WestNotrump"
                                                       FROM "HandEvaluation" WHERE "Section" = 1
                                                       AND "Board" = %1)")
                                                .arg(game.board))
                                    .toText();
            // Only the table written for this board, whole.
            if (!row.isEmpty()) {
                EXPECT_EQ(row, QString("%1,%1").arg(game.board)) << pbn.toStdString();
            }
            if (game.place == None) {
                EXPECT_TRUE(row.isEmpty()) << pbn.toStdString();
                continue;
            }
            const bool lastAfter =
                game.place == After || game.place == Around || game.place == TwiceAfter;
            const bool firstBefore =
                game.place == Before || game.place == Around || game.place == TwiceBefore;
            if ((game.alone && lastAfter) || (!game.alone && game.first && firstBefore) ||
                (!game.alone && game.last && lastAfter)) {
                EXPECT_FALSE(row.isEmpty()) << pbn.toStdString();
            }
            if (!row.isEmpty()) {
                ++read;
                continue;
            }
            for (const int tableLine : game.tableLines) {
                EXPECT_TRUE(notice.contains(QString("line %1,").arg(tableLine)))
                    << tableLine << "\n"
                    << notice.toStdString() << "\n"
                    << pbn.toStdString();
                ++named;
            }
        }
    }
    // The layouts reach both outcomes.
    EXPECT_GT(read, 100);
    EXPECT_GT(named, 100);
}

// Only the first few of many games left out are named.
TEST_F(LeftOut, PbnNamesTheFirstFew) {
    QByteArray pbn = pbnGame(1, deals[1]);
    for (int game = 0; game < 9; ++game)
        pbn += pbnGame(1, deals[2]);
    const QStringList said = import(ImportPBNFile, "games.pbn", pbn, true);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("1 game stored, 9 left out")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("line 16, board 1")) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains("line 19")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("and 4 more")) << said[0].toStdString();
}

// A comment never closed hides the rest of the file: it is named however many games are named
// before it.
TEST_F(LeftOut, PbnNamesAnUnclosedCommentBehindManyGames) {
    QByteArray pbn = pbnGame(1, deals[1]);
    for (int game = 0; game < 9; ++game)
        pbn += pbnGame(1, deals[2]);
    pbn += "{ cut off here\n" + pbnGame(2, deals[2]);
    const QStringList said = import(ImportPBNFile, "games.pbn", pbn, true);
    ASSERT_EQ(said.size(), 1);
    for (const char* part :
         {"1 game stored, 10 left out", "line 16, board 1", "and 4 more.\r\nline 31: a comment "
                                                             "opens here and is never closed"})
        EXPECT_TRUE(said[0].contains(part)) << part << "\n" << said[0].toStdString();
    EXPECT_FALSE(said[0].contains("line 19")) << said[0].toStdString();
}

// A file name with per cent signs (as a URL-encoded one has) stands in the message as it is.
TEST_F(LeftOut, APathWithPerCentSignsIsNamedAsItIs) {
    const QStringList said =
        import(ImportPBNFile, "club%1%3A.pbn", pbnGame(1, deals[1]) + "[Bo", true);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("club%1%3A.pbn, section A: 1 game stored, 1 left out."))
        << said[0].toStdString();
}

// A double-dummy table with a trick count outside 0 to 13 is left out; its deal stays and the
// deal analysis later solves it.
TEST_F(LeftOut, PbnTrickCountsOutOfRange) {
    QByteArray eastSpades = table(8);
    eastSpades.replace("E   S 8", "E   S -1");
    QByteArray ninetyNine = table(7);
    ninetyNine.replace("W   C 7", "W   C 99");
    const QByteArray pbn =
        pbnGame(1, deals[1]).chopped(2) + table(9).replace("N   NT 9", "N NT 14") + "\n" +
        pbnGame(2, deals[2]).chopped(2) + eastSpades + "\n" + pbnGame(3, deals[3]).chopped(2) +
        ninetyNine + "\n" + pbnGame(4, deals[4]).chopped(2) + table(10);
    const QStringList said = import(ImportPBNFile, "tables.pbn", pbn, true);
    EXPECT_EQ(stored(1), QStringList({row(1, deals[1]), row(2, deals[2]), row(3, deals[3]),
                                      row(4, deals[4])}));
    ASSERT_EQ(evaluations(1), 1);
    EXPECT_EQ(db().lookup(R"(SELECT "Board" FROM "HandEvaluation" WHERE "Section" = 1)").toInt32(),
              4);
    ASSERT_EQ(said.size(), 1);
    for (const char* part : {"4 games stored, 0 left out", "3 double-dummy tables left out",
                             "line 4, board 1: \"N NT 14\"", "board 2: \"E S -1\"",
                             "board 3: \"W C 99\": 99 is no trick count from 0 to 13"})
        EXPECT_TRUE(said[0].contains(part)) << part << "\n" << said[0].toStdString();
}

// A double-dummy table that cannot be read whole is left out, named with its line; its deal is
// stored and the deal analysis solves it later. No table raises a box of its own.
TEST_F(LeftOut, PbnDoubleDummyTables) {
    const auto game = [this](const QByteArray& table) {
        return pbnGame(1, deals[1]).chopped(2) + table;
    };
    const auto changed = [](const char* from, const char* to) {
        return table(9).replace(from, to);
    };
    struct Case {
        const char* name;
        QByteArray pbn;
        const char* notice; // none: the table is stored
    } const cases[] = {
        {"seats and strains in lower case", game(table(9, "nt").toLower()), nullptr},
        {"a line given twice, another missing", game(changed("W   C 9", "N   S 9")),
         "line 23, board 1: \"N S 9\": the tricks of N S are given a second time"},
        {"an unknown declarer", game(changed("E   H 9", "X   H 9")),
         "line 16, board 1: \"X H 9\": X is no declarer"},
        {"an unknown strain", game(changed("S   D 9", "S   Z 9")),
         "line 12, board 1: \"S Z 9\": Z is no strain"},
        {"a fractional trick count", game(changed("N   H 9", "N   H 8.5")),
         "line 6, board 1: \"N H 8.5\": 8.5 is no trick count from 0 to 13"},
        {"fewer than 20 lines", game(changed("W   C 9\n", "")),
         "line 3, board 1: Subscript out of range: the double-dummy table has fewer than 20 "
         "lines"},
        {"a second table for the board", game(table(9) + table(8)), "line 24, board 1: "},
        {"a line without its trick count", game(changed("E   D 9", "E   D")),
         "line 17, board 1: \"E D\": no trick count"},
        {"ten lines and a tag", game(table(9).split('\n').mid(0, 11).join('\n') + "\n[Result \"9\"]\n"),
         "line 14, board 1: \"[Result \"9\"]\": a tag after 10 of the double-dummy table's 20 "
         "lines"},
        {"a table before the game's deal",
         "[Board \"1\"]\n" + table(9) + "[Deal \"" + deals[1].toLatin1() + "\"]\n",
         "line 2, board 1: the double-dummy table stands between the game's board and deal tags, "
         "so it is not read"},
        {"a table only in a game that repeats the board with its deal",
         pbnGame(1, deals[1]) + game(table(9)),
         "line 6, board 1: the double-dummy table stands in a game that repeats board 1 of "
         "line 1, and only the first game of a board is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList said = import(ImportPBNFile, "table.pbn", c.pbn, c.notice != nullptr);
        EXPECT_EQ(stored(1), QStringList{row(1, deals[1])});
        if (!c.notice) {
            EXPECT_EQ(said, QStringList());
            EXPECT_EQ(evaluations(1), 1);
            EXPECT_EQ(db().lookup(R"(SELECT "WestNotrump" + "EastClubs" FROM "HandEvaluation"
                                      WHERE "Section" = 1)")
                          .toInt32(),
                      18);
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("1 game stored, 0 left out")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("1 double-dummy table left out; their deals are stored"))
            << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(c.notice)) << said[0].toStdString();
        // The second table's failure leaves the first one stored.
        EXPECT_EQ(evaluations(1), QByteArray(c.name).startsWith("a second") ? 1 : 0);
    }
}

// A table left out in a game that is left out too has no deal stored: the notice's list of
// tables says only that they are left out, not that their deals are stored.
TEST_F(LeftOut, PbnTablesOfAGameLeftOutAreNotSaidToHaveTheirDealsStored) {
    const QByteArray pbn = pbnGame(1, deals[1]) + "[Board \"2\"]\n" + table(9) + "[Deal \"X:" +
                           hands(deals[2]).toLatin1() + "\"]\n";
    const QStringList said = import(ImportPBNFile, "tables.pbn", pbn, true);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("1 game stored, 1 left out")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("1 double-dummy table left out:")) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains("their deals are stored")) << said[0].toStdString();
    EXPECT_EQ(stored(1), QStringList{row(1, deals[1])});
}

// The exports write a table without trick counts for a board not analysed: such a table tells
// nothing and passes in silence wherever it stands; so does a repeated game's table that says
// what the board's stored analysis says. Any other table that is not read is named.
TEST_F(LeftOut, PbnDoubleDummyTablesPassedOver) {
    QByteArray blank = "[OptimumResultTable \"Declarer;Denomination\\2R;Result\\2R\"]\r\n";
    for (const char* seat : {"N", "E", "S", "W"})
        for (const char* strain : {"  S", "  H", "  D", "  C", " NT"})
            blank += QByteArray(seat) + strain + "   \r\n";
    const QByteArray first = pbnGame(1, deals[1]);
    const QByteArray board = "[Board \"1\"]\n", deal = "[Deal \"" + deals[1].toLatin1() + "\"]\n";
    struct Case {
        const char* name;
        QByteArray pbn;
        int evaluations;
        QStringList notice; // none: no message
    } const cases[] = {
        {"a board not analysed", first.chopped(2) + blank, 0, {}},
        {"a board not analysed, the table before its deal", board + blank + deal, 0, {}},
        {"a board not analysed, repeated", first + first.chopped(2) + blank, 0, {}},
        {"a board not analysed, the table in a game of its own", first + blank, 0, {}},
        {"a repeated game's table, the board's stored",
         first.chopped(2) + table(9) + "\n" + first.chopped(2) + table(9),
         1,
         {}},
        {"a table in a game of its own",
         first + table(9),
         0,
         {"1 game stored, 1 left out", "line 4: a double-dummy table without a board and a deal"}},
        // The same deal with another analysis: the first stands, and the other is named.
        {"a repeated game's table that says otherwise",
         first.chopped(2) + table(9) + "\n" + first.chopped(2) + table(8),
         1,
         {"1 double-dummy table left out",
          "board 1: the double-dummy table differs from the one of line ",
          ", stored for board 1 with the same deal, which stands"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList said = import(ImportPBNFile, "table.pbn", c.pbn, !c.notice.isEmpty());
        EXPECT_EQ(stored(1), QStringList{row(1, deals[1])});
        EXPECT_EQ(evaluations(1), c.evaluations);
        const QString text = said.join('\n');
        EXPECT_EQ(said.size(), c.notice.isEmpty() ? 0 : 1) << text.toStdString();
        for (const QString& part : c.notice)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

// A board a CSV file gives twice keeps its first deal, as in a PBN file.
TEST_F(LeftOut, CsvRepeatedBoards) {
    const QByteArray csv = csvLine(deals[1], 5) + csvLine(deals[2], 6) + csvLine(deals[3], 5) +
                           csvLine(deals[4], 6) + csvLine(deals[5], 7);
    const QStringList said = import(ImportCSVFile, "deals.csv", csv, true);
    EXPECT_EQ(stored(1), QStringList({row(5, deals[1]), row(6, deals[2]), row(7, deals[5])}));
    EXPECT_EQ(evaluations(1), 0);
    ASSERT_EQ(said.size(), 1);
    for (const char* part : {"3 deals stored, 2 lines left out",
                             "line 3, board 5: board 5 is already stored from "
                             "line 1",
                             "line 4, board 6: board 6 is already stored from line 2"})
        EXPECT_TRUE(said[0].contains(part)) << part << "\n" << said[0].toStdString();
}

// An import the user abandons at a bad line stores nothing, so no deal is named as kept.
TEST_F(LeftOut, CsvAbandonedImportNamesNoRepeatedBoard) {
    const QByteArray csv = csvLine(deals[1], 5) + csvLine(deals[2], 5) + "broken\r\n";
    prompts().answerMessage(PromptResult::Yes); // overwrite
    prompts().answerMessage(PromptResult::Ok);  // the bad line
    prompts().answerMessage(PromptResult::No);  // do not go on
    EXPECT_FALSE(ImportCSVFile(1, file("deals.csv", csv)));
    ASSERT_EQ(prompts().messages().size(), 3u);
    EXPECT_TRUE(prompts().messages()[1].text.contains("contains 1 fields"))
        << prompts().messages()[1].text.toStdString();
    EXPECT_EQ(stored(1).size(), 3);
    EXPECT_EQ(rowsOf(2), otherSection);
}

} // namespace
} // namespace tmtest
