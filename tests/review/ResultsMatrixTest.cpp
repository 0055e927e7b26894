/*
 * Exercises the grid that shows one result per cell, with boards along one side and tables or
 * pairs along the other. The usual path is to store results and settings, call layout() to size
 * the grid and write its headers, then fillFromDB() to fill the cells. After that showResult() and
 * markCell() change single cells, and refresh() brings the grid back in line with the database.
 * The incremental tests judge these shortcuts by building a second grid from scratch and comparing
 * text, colour, weight and result ID cell by cell.
 */
#include "review/ResultsMatrix.h"
#include "review/MatrixQueries.h"
#include "review/ReviewFixture.h"

#include <QFontMetrics>
#include <QTableWidget>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

class ResultsMatrixTest : public tmtest::ReviewFixture {
protected:
    // A cell never written has no item and reads as empty text, so callers can't tell it from a
    // cell holding an empty string.
    QString text(int row, int column) const {
        const QTableWidgetItem* item = grid.item(row, column);
        return item ? item->text() : QString();
    }
    // Orientations 0 and 1 list tables and 2 and 3 list pairs; the even ones put them in rows, the
    // odd ones in columns. The settings have to be stored before layout(), which arranges the grid
    // by them, and the grid must be laid out before there are cells to fill.
    void show(int orientation, int content = 0) {
        setting("ResultMatrix", QString::number(orientation));
        setting("ResultMatrixScorePoints", QString::number(content));
        matrix.layout();
        matrix.fillFromDB();
    }
    // Sections A and B, three tables each playing boards 1 to 6 (two a round); pair 1 of
    // section B declares board 3 at table 1 and makes 4 H.
    void openTwoSections() {
        open(SessionBuilder().mitchell(3, 2).mitchell(3, 2).result(
            {2, 1, 1, 3, 1, 1, "N", "4 H", "="}));
        // Orientations 2 and 3 file a result under the pair that declared it, so the stored row
        // needs its declarer.
        execute(R"(UPDATE "ReceivedData" SET "Declarer"=1)");
    }

    // Must stay declared before the matrix, which is constructed with its address and writes into
    // it.
    QTableWidget grid{2, 2};
    ResultsMatrix matrix{&grid};
};

TEST_F(ResultsMatrixTest, FourOrientationsPlaceTheResultAndItsId) {
    openTwoSections();
    // GetBoardLimit(true) gives the lowest board and GetBoardLimit(false) the highest, here 6 - 1
    // + 1.
    const int boards = GetBoardLimit(false) - GetBoardLimit(true) + 1;
    ASSERT_EQ(boards, 6);
    // Table line of B1 is 4; pair line of B1 is 4 (section A has pairs 1 to 3).
    const struct {
        // Seven rows and columns are one header line plus six boards, or plus two sections of
        // three tables or pairs.
        int orientation, rows, columns, row, column;
        const char *rowHeader, *columnHeader;
    } cases[] = {{0, 7, 7, 4, 3, "Table B1", "Board 3"},
                 {1, 7, 7, 3, 4, "Board 3", "Table B1"},
                 {2, 7, 7, 4, 3, "Pair B1", "Board 3"},
                 {3, 7, 7, 3, 4, "Board 3", "Pair B1"}};
    for (const auto& c : cases) {
        show(c.orientation);
        EXPECT_EQ(grid.rowCount(), c.rows) << c.orientation;
        EXPECT_EQ(grid.columnCount(), c.columns) << c.orientation;
        EXPECT_EQ(text(c.row, 0), c.rowHeader) << c.orientation;
        EXPECT_EQ(text(0, c.column), c.columnHeader) << c.orientation;
        EXPECT_EQ(text(c.row, c.column), "4 H N =") << c.orientation;
        // cellId() takes the board line first and the table line second whichever way the grid is
        // turned, so (3, 4) serves both orientations. With pairs, the ID is looked up by section,
        // pair and board instead.
        if (c.orientation <= 1)
            EXPECT_EQ(matrix.cellId(3, 4), 1) << c.orientation;
        else
            EXPECT_EQ(matrix.sectionCellId(2, 1, 3), 1) << c.orientation;
    }
    // An erasure empties the cell and records ID 0.
    matrix.showResult({}, {}, {}, {}, 2, 1, 1, 3, 0, true);
    // The loop ended in orientation 3, so the erased cell is in row 3 for the board and column 4
    // for pair B1.
    EXPECT_EQ(text(3, 4), "");
    EXPECT_EQ(matrix.sectionCellId(2, 1, 3), 0);
}

TEST_F(ResultsMatrixTest, CellTextsByContent) {
    // Content 0 shows the contract, 1 the points and 2 both. Points alone carry no sign: ten
    // leading spaces mark a gain for North-South, so 4 H by North made is a padded 420, but down
    // one a plain 50. Remarks such as "Not played" or "60%-40%" take the place of the contract,
    // whereas "Wrong direction" leaves it standing.
    const struct {
        const char *contract, *direction, *result, *remarks;
        int content;
        QString text;
    } cases[] = {
        {"4 H", "N", "=", "", 0, "4 H N ="},
        {"4 H", "N", "=", "", 1, QString(10, ' ') + "420"},
        {"4 H", "N", "=", "", 2, "4 H N =  +420"},
        {"4 H", "E", "-1", "", 1, QString(10, ' ') + "50"},
        {"4 H", "N", "-1", "", 1, "50"},
        {"4 H", "EW", "-1", "", 1, QString(10, ' ') + "50"},
        {"PASS", "N", "", "", 0, "PASS"},
        {"PASS", "N", "", "", 1, "0"},
        {"PASS", "N", "", "", 2, "PASS 0"},
        {"", "", "", "60%-40%", 1, "60%-40%"},
        {"1 C", "N", "=", "Not played", 2, "Not played"},
        {"4 H", "N", "=", "Wrong direction", 0, "4 H N ="},
        {"", "", "", "Arbitral score", 2, "Arbitral score"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            MatrixCellText(c.contract, c.direction, c.result, c.remarks, 1, int16_t(c.content)),
            c.text)
            << c.contract << " " << c.remarks << " " << c.content;
}

TEST_F(ResultsMatrixTest, MarksKeepARedHeaderUnderAGreenResult) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 H", "="})
             .result({1, 2, 2, 1, 2, 3, "N", "4 H", "+1"}));
    // Mark 1 colours a cell red and mark 2 green. Both results are on board 1 and so share the
    // header of column 1, which has to stay red and bold although the second result is green.
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=1)");
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=2 WHERE "ID"=2)");
    show(0);
    EXPECT_EQ(grid.item(1, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid.item(2, 1)->foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(grid.item(0, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(grid.item(0, 1)->font().bold());
}

TEST_F(ResultsMatrixTest, BoardRangeWidthsAndResultsWithoutACell) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 9, 1, 1, "N", "4 H", "="})
             .result({1, 2, 1, 2, 2, 2, "N", "3 NT", "="}));
    // The custom list raises the highest board to 26, which with the header column makes 27
    // columns.
    execute(R"(UPDATE "RoundData" SET "CustomBoards"='25,26' WHERE "Table"=1 AND "Round"=1)");
    // Neither the zero bounds nor board 30 of this extra round may move the limits, which stay 1
    // and 26.
    execute(
        R"(INSERT INTO "RoundData" ("Section","Table","Round","NSPair","EWPair","LowBoard","HighBoard","CustomBoards") VALUES (1,3,9,3,3,0,0,'30'))");
    EXPECT_EQ(GetBoardLimit(true), 1);
    EXPECT_EQ(GetBoardLimit(false), 26);
    show(0, 2);
    EXPECT_EQ(grid.columnCount(), 27);
    // At 15 twips to the pixel, 960 twips are 64 pixels and 1510 come to 100.67, rounded up to
    // 101.
    EXPECT_EQ(grid.columnWidth(0), 64);  // 960 twips
    EXPECT_GE(grid.columnWidth(1), 101); // 1510 twips, or more where the font needs it
    // North-South are vulnerable on board 2, so 3 NT just made scores 100 + 500 = 600.
    EXPECT_EQ(text(2, 2), "3 NT N =  +600");
    // Board 9 lies in the grid; a table outside the layout has no cell and is skipped.
    matrix.showResult("4 S", "N", "=", "", 1, 7, 1, 3, 99, false);
    for (int c = 0; c < grid.columnCount(); ++c)
        EXPECT_NE(text(0, c), "4 S N =");
    EXPECT_TRUE(errorLog().contains("ETID=MatrixResult; Score=99"));
}

// A result column shows its widest cell on one line in the grid's font, bold as marked: a grand
// slam redoubled and down thirteen, with its score when the content has one.
TEST_F(ResultsMatrixTest, AResultColumnShowsItsWidestCellWhole) {
    openTwoSections();
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The largest score is 7 NT redoubled, vulnerable and down thirteen: 400 for the first trick
    // and 600 for each of the other twelve, 7600 in all.
    const struct {
        int content;
        QString widest;
    } cases[] = {{0, "7 NT xx W -13"},
                 {0, "1 NT W ="},
                 {2, "7 NT xx W -13  -7600"},
                 {2, "Not played"},
                 {1, QString(10, ' ') + "7600"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widest.toStdString());
        show(0, c.content);
        EXPECT_GT(grid.columnWidth(1), metrics.horizontalAdvance(c.widest) + 4);
        // The one stored result is on board 3, so columns 1 and 2 are empty: their width follows
        // from the content setting, not from what they hold.
        EXPECT_EQ(grid.columnWidth(2), grid.columnWidth(1));
    }
}

TEST_F(ResultsMatrixTest, LowestBoard101AndABoardBeyondTheGrid) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 101, 1, 1, "N", "4 H", "="})
             .result({1, 2, 1, 200, 2, 2, "N", "4 H", "="})
             .result({1, 3, 1, 106, 3, 3, "N", "4 H", "="}));
    // The tables now play boards 101 to 106, and a board's column is its number less 101 plus 1,
    // so 106 lands in column 6. Board 200 has no column.
    execute(R"(UPDATE "RoundData" SET "LowBoard"="LowBoard"+100, "HighBoard"="HighBoard"+100)");
    show(0);
    EXPECT_EQ(text(0, 1), "Board 101");
    EXPECT_EQ(text(1, 1), "4 H N =");
    // This result was stored after the one on board 200, which must be logged and passed over
    // without ending the fill.
    EXPECT_EQ(text(3, 6), "4 H N =");
    EXPECT_TRUE(errorLog().contains("ETID=MatrixResult_FillFromDB; ErrNr=30010"));
}

// Sections whose headers read alike, or whose letters give no link number, each show their own
// results: a header keeps the section ID it stands for.
TEST_F(ResultsMatrixTest, EachResultAppearsInTheLineOfItsOwnSection) {
    const struct Layout {
        const char* name;
        QStringList letters;
        QList<int> sessions; // of each section; 99 is no session's
    } layouts[] = {
        {"lower case", {"a", "b"}, {1, 1}},
        {"two sessions lettered alike", {"A", "B", "A", "B"}, {1, 1, 2, 2}},
        {"A and a", {"A", "a"}, {1, 1}},
        {"an orphaned A before a served one", {"A", "A"}, {99, 1}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        SessionBuilder builder;
        // The contract level repeats the section ID, 1 H for section 1 up to 4 H for section 4, so
        // a result in the wrong line shows at once. With one result per section, the result ID is
        // the same number too.
        for (qsizetype s = 0; s < layout.letters.size(); ++s)
            builder.mitchell(3, 2).letter(layout.letters[s]).result(
                {int(s) + 1, 1, 1, 3, 1, 1, "N", QString("%1 H").arg(s + 1), "="});
        open(builder);
        // Copies the existing session under ID 2 and lengthens its GUID, so that the two differ.
        execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID", "ShowInApp") )"
                R"(SELECT 2, 'Evening', "GUID" || '2', "ShowInApp" FROM "Session")");
        for (qsizetype s = 0; s < layout.sessions.size(); ++s)
            execute(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)",
                    {layout.sessions[s], int(s) + 1});
        execute(R"(UPDATE "ReceivedData" SET "Declarer"=1)");
        // The sections were changed by SQL behind the table held in memory, which has to be read
        // again before the grid is laid out.
        LoadSectionTable();
        // Starts each layout with an empty log, so that the check at its end sees no entry left by
        // an earlier one.
        QFile::remove(GetLogFileLocation() + "/ErrLog.log");
        for (const int orientation : {0, 1, 2, 3}) {
            show(orientation);
            for (int section = 1; section <= int(layout.letters.size()); ++section) {
                // Table 1, or pair 1, of each section is the first of its three lines.
                const int line = 3 * (section - 1) + 1;
                const bool inRows = orientation == 0 || orientation == 2;
                EXPECT_EQ(inRows ? text(line, 3) : text(3, line), QString("%1 H N =").arg(section))
                    << "orientation " << orientation << ", section " << section;
                if (orientation <= 1)
                    EXPECT_EQ(matrix.cellId(3, line), section) << orientation;
                else
                    EXPECT_EQ(matrix.sectionCellId(int16_t(section), 1, 3), section);
            }
        }
        EXPECT_FALSE(errorLog().contains("MatrixResult")) << errorLog().toStdString();
    }
}

// Splits a label into leading letters and the number behind them, ignoring what follows, as in
// "A7-N". The number can't start with 0, so "A0" counts as letters throughout. Letters stop at
// four: "ABCDE1" gives "ABCD" and, as an "E" comes next, the number 0.
TEST(MatrixLabels, LettersAndNumber) {
    const struct {
        const char* label;
        const char* letters;
        int number;
    } cases[] = {{"AB12", "AB", 12},
                 {"A7-N", "A", 7},
                 {"10", "", 10},
                 {"A0", "A0", 0},
                 {"ABCDE1", "ABCD", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetLabelLetters(c.label), c.letters) << c.label;
        EXPECT_EQ(GetLabelNumber(c.label), c.number) << c.label;
    }
}

} // namespace

namespace {

// Adds the comparison with a grid built from nothing, the measure of correctness for every update
// in place.
class IncrementalMatrix : public ResultsMatrixTest {
protected:
    // Turns a grid into one string per cell, row by row. A cell without an item gives "-", which
    // keeps it apart from one with empty text. The ID comes from the matrix, not the grid, so a
    // cell that looks right but points to another result still differs.
    static QStringList snapshot(const QTableWidget& target, const ResultsMatrix& ids) {
        QStringList cells;
        for (int row = 0; row < target.rowCount(); ++row)
            for (int column = 0; column < target.columnCount(); ++column) {
                const QTableWidgetItem* item = target.item(row, column);
                cells << (item ? item->text() + "|" + item->foreground().color().name() + "|" +
                                     QString::number(item->font().bold())
                               : QString("-")) +
                             "|" + QString::number(ids.cellId(column, row));
            }
        return cells;
    }
    void expectSameAsRebuild(const char* step) {
        // The grid under test is only refreshed, while the second one below takes the full route
        // through layout() and fillFromDB(). Both read the same database, so any difference comes
        // from the refresh.
        matrix.refresh();
        QTableWidget fresh(2, 2);
        ResultsMatrix rebuilt(&fresh);
        rebuilt.layout();
        rebuilt.fillFromDB();
        EXPECT_EQ(snapshot(grid, matrix), snapshot(fresh, rebuilt)) << step;
    }
};

TEST_F(IncrementalMatrix, EqualsAFullRebuildAfterEachChange) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 H", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    show(0);
    execute(
        R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board","PairNS","PairEW","Declarer","NS/EW","Contract","Result","Erased") VALUES (1,3,1,5,3,3,3,'S','2 S','+1',0))");
    expectSameAsRebuild("one new row");
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=2)");
    expectSameAsRebuild("flag 1");
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=0 WHERE "ID"=2)");
    expectSameAsRebuild("flag back to 0");
    execute(R"(UPDATE "ReceivedData" SET "Contract"='5 H' WHERE "ID"=1)");
    expectSameAsRebuild("corrected in place");
    // Deletes the row inserted above over a second connection, so refresh() has to notice changes
    // that were not made through its own.
    tally::db::Database other = tally::db::Database::open(OpenSession.SessionDatabase.name());
    other.execute(R"(DELETE FROM "ReceivedData" WHERE "ID"=3)");
    expectSameAsRebuild("deleted elsewhere");
    // Raising the highest board from 6 to 8 changes the shape of the grid, so new cell texts alone
    // won't do: the refresh must add two columns.
    execute(R"(UPDATE "RoundData" SET "HighBoard"=8 WHERE "Table"=1 AND "Round"=1)");
    expectSameAsRebuild("layout extended");
    EXPECT_EQ(grid.columnCount(), 9);
}

// The intake writes each result into its cell as it is stored; after any number of them, and
// after the grid was cleared and laid out again, the matrix shows what a rebuild shows.
TEST_F(IncrementalMatrix, ResultsShownOneByOneEqualAFullRebuild) {
    openTwoSections();
    const BuiltResult played[] = {{1, 1, 1, 1, 1, 1, "N", "4 H", "="},
                                  {1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"},
                                  {2, 3, 2, 1, 3, 2, "S", "2 S", "+1"},
                                  {2, 2, 3, 6, 2, 1, "W", "PASS", ""},
                                  {1, 3, 3, 2, 3, 1, "N", "1 NT", "+2"}};
    // Stores a result and then shows it, in that order because the cell needs the ID given by the
    // database. The declarer is the North-South pair for N or S and the East-West pair otherwise,
    // so PASS by W at pairs 2 and 1 belongs to pair 1.
    const auto storeAndShow = [&](const BuiltResult& r) {
        const int16_t declarer = int16_t(r.direction == "N" || r.direction == "S" ? r.pairNS
                                                                                  : r.pairEW);
        execute(R"(INSERT INTO "ReceivedData" ("Section","Table","Round","Board","PairNS",
                   "PairEW","Declarer","NS/EW","Contract","Result","Erased")
                   VALUES (?,?,?,?,?,?,?,?,?,?,0))",
                {r.section, r.table, r.round, r.board, r.pairNS, r.pairEW, declarer, r.direction,
                 r.contract, r.result});
        const int32_t id = int32_t(tally::OpenSession.SessionDatabase.lastInsertId());
        matrix.showResult(r.contract, r.direction, r.result, "", int16_t(r.section),
                          int16_t(r.table), declarer, int16_t(r.board), id, false);
    };
    // Unlike expectSameAsRebuild() this doesn't call refresh(), which would repair a cell that
    // showResult() got wrong and so hide the error.
    const auto expectSameAsFresh = [&](const QString& step) {
        QTableWidget fresh(2, 2);
        ResultsMatrix rebuilt(&fresh);
        rebuilt.layout();
        rebuilt.fillFromDB();
        EXPECT_EQ(snapshot(grid, matrix), snapshot(fresh, rebuilt)) << qPrintable(step);
        // Checks the IDs kept by pair as well, 2 x 3 x 6 = 36 of them, whatever the orientation.
        for (int16_t section = 1; section <= 2; ++section)
            for (int pair = 1; pair <= 3; ++pair)
                for (int board = 1; board <= 6; ++board)
                    EXPECT_EQ(matrix.sectionCellId(section, pair, board),
                              rebuilt.sectionCellId(section, pair, board))
                        << qPrintable(step);
    };
    for (const int orientation : {0, 1, 2, 3}) {
        // Each orientation starts from an empty grid, and the comparison runs after every single
        // result, so a failure names the board that caused it.
        execute(R"(DELETE FROM "ReceivedData")");
        show(orientation);
        for (const BuiltResult& r : played) {
            storeAndShow(r);
            expectSameAsFresh(QString("orientation %1, board %2").arg(orientation).arg(r.board));
        }
    }
    // Cleared by the closing of a session: a result has no cell until the grid is laid out.
    grid.clear();
    grid.setRowCount(2);
    grid.setColumnCount(2);
    storeAndShow({1, 1, 2, 3, 1, 2, "N", "4 S", "="});
    // The result is stored and logged, but must not enlarge the cleared grid. The next show()
    // picks it up from the database.
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_TRUE(errorLog().contains("ETID=MatrixResult; Score="));
    show(0);
    storeAndShow({1, 2, 2, 5, 2, 3, "E", "4 S", "-2"});
    expectSameAsFresh("laid out again");
}

TEST_F(IncrementalMatrix, RestoresWhatWasWrittenBehindItsBack) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 H", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=2 WHERE "ID"=2)");
    show(0);
    // Writes to table 3, board 5, where the database has nothing, so the refresh has to empty the
    // cell again.
    matrix.showResult("7 NT", "S", "=", "", 1, 3, 0, 5, 99, false); // never stored
    expectSameAsRebuild("a result shown but not stored");
    // The arguments are the mark, the table line and the board line. The second call hits the
    // result with ID 2, at table 2 and board 3.
    matrix.markCell(1, 1, 1); // no mark stored
    matrix.markCell(0, 2, 3); // the stored mark 2 taken off
    expectSameAsRebuild("marks shown but not stored");
    EXPECT_EQ(grid.item(1, 1)->foreground().color(), QColor(0, 0, 0));
    // No row of results changes here, so the refresh must also react to the setting itself.
    setting("ResultMatrixScorePoints", "1");
    expectSameAsRebuild("points instead of contracts");
    // East-West are vulnerable on board 3, so 3 NT by East down one is worth 100, padded as a gain
    // for North-South.
    EXPECT_EQ(text(2, 3), QString(10, ' ') + "100");
    grid.clear();
    grid.setRowCount(2);
    grid.setColumnCount(2);
    expectSameAsRebuild("grid cleared elsewhere");
    // Taken after the grid was rebuilt, because clear() deletes the items it held. Finding the
    // same item again at the end shows that correcting one result leaves the other cells in place
    // instead of building the grid anew.
    QTableWidgetItem* const kept = grid.item(2, 3);
    execute(R"(UPDATE "ReceivedData" SET "Result"='+1' WHERE "ID"=1)");
    expectSameAsRebuild("one result corrected");
    EXPECT_EQ(grid.item(2, 3), kept);
}

} // namespace
