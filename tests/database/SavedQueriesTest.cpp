/*
 * Checks the saved queries a session database carries by creating them on real session files and
 * reading their rows back. resultsSession() supplies the shared data: six result rows that reduce
 * to three current results. A test that depends on the program mode or the client writes these to
 * the settings and to OpenSession first, because CreateScoreUploadQueries puts the resulting
 * filter into the query's text. Other tests open further connections to the same file to tell what
 * belongs to one connection from what is stored in the file.
 */
#include "database/SavedQueries.h"

#include "SessionDatabaseFixture.h"
#include "database/SessionSchema.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "platform/db/JetSql.h"

#include <QFile>

using namespace tally;
using namespace tally::db;
using tmtest::addResult;
using tmtest::SessionBuilder;

namespace {

class SavedQueries : public tmtest::SessionDatabaseTest {
protected:
    // Section A of three tables served by clients 1, 3 and 0, results at each table, and at
    // table 1 a board whose latest row is an erasure.
    Database& resultsSession() {
        Database& db = useSession(SessionBuilder().mitchell(3));
        UpgradeSessionDatabase();
        // Tables 1 and 2 first get their own number, then table 2 is changed to 3. In the other
        // order table 2 would end up as 2. Table 3 keeps the 0 it was built with.
        db.execute(R"(UPDATE "Tables" SET "ComputerID"="Table" WHERE "Table"<3)");
        db.execute(R"(UPDATE "Tables" SET "ComputerID"=3 WHERE "Table"=2)");
        addResult(db, {1, 1, 1, 1, "3 NT", "="});
        addResult(db, {1, 1, 1, 1, "4 S", "+1"}); // a correction: the latest row counts
        addResult(db, {1, 1, 1, 2, "2 H", "-1"});
        addResult(db, {1, 1, 1, 2, "", "", true}); // erased
        addResult(db, {1, 2, 1, 3, "1 NT", "="});
        addResult(db, {1, 3, 2, 5, "PASS", ""});
        return db;
    }
};

// "table/board contract" of every row a query returns, in ID order.
QString rowsOf(Database& db, const QString& query) {
    // The query must have an ID column and a name that works unquoted, since the name goes into
    // the SQL as it stands.
    QStringList rows;
    Recordset rs =
        db.openForwardOnly(QStringLiteral("SELECT * FROM %1 ORDER BY \"ID\"").arg(query));
    for (; !rs.eof(); rs.moveNext())
        rows.append(QStringLiteral("%1/%2 %3")
                        .arg(rs["Table"].toText(), rs["Board"].toText(), rs["Contract"].toText()));
    return rows.join(", ");
}

} // namespace

TEST_F(SavedQueries, ScoreUploadHoldsTheLatestResultsOfThisComputersTables) {
    Database& db = resultsSession();
    const struct {
        int mode;
        int16_t client;
        QString filter;
        QString rows;
    } cases[] = {
        {0, 1, ">=0", "1/1 4 S, 2/3 1 NT, 3/5 PASS"},
        {1, 3, "=3", "2/3 1 NT"},
        {1, 1, "=1", "1/1 4 S"},
        {1, 0, "=0", "3/5 PASS"},
    };
    // Each pass uses the same database, so a ScoreUpload left by the pass before has to be
    // replaced. Mode 0 ignores the client number and takes tables from 0 up; mode 1 takes only the
    // client's own, which for client 0 means table 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        SettingsStore::save("WTCP", "Settings", "Programmode", QString::number(c.mode));
        OpenSession.ThisClientID = c.client;
        CreateScoreUploadQueries();
        EXPECT_TRUE(db.queryDef("ScoreUpload").sql.endsWith("Tables.ComputerID" + c.filter));
        EXPECT_EQ(rowsOf(db, "ScoreUpload"), c.rows);
    }
    // Boards 1, 2, 3 and 5 give four entries against three uploaded rows. Board 2 keeps its entry
    // although its latest row is an erasure; dropping erased rows before picking the latest would
    // bring "2 H" back.
    EXPECT_EQ(db.lookup(R"(SELECT count(*) FROM "LastEntryID")").toInt32(), 4);
}

TEST_F(SavedQueries, EachComputerReadsItsOwnScoreUpload) {
    // The file name has to be read before the connection is moved out of OpenSession.
    const QString file = resultsSession().name();
    SettingsStore::save("WTCP", "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 1;
    CreateScoreUploadQueries();
    // Moving the connection keeps it open, so its ScoreUpload can be compared with the one the
    // second connection makes.
    Database first = std::move(OpenSession.SessionDatabase);

    OpenSession.SessionDatabase = Database::open(file);
    OpenSession.ThisClientID = 3;
    CreateScoreUploadQueries();
    EXPECT_EQ(rowsOf(OpenSession.SessionDatabase, "ScoreUpload"), "2/3 1 NT");
    // Read after the second creation, to show that client 3's filter did not replace client 1's.
    EXPECT_EQ(rowsOf(first, "ScoreUpload"), "1/1 4 S");

    // A third connection that made no ScoreUpload of its own finds none in the file.
    Database other = Database::open(file);
    EXPECT_FALSE(QueryExists(other, "ScoreUpload"));
    EXPECT_TRUE(QueryExists(other, "lastentryid"));
}

TEST_F(SavedQueries, CountQueriesCountCurrentResultsPerRoundAndBoard) {
    Database& db = resultsSession();
    CreateResultCountQueries();

    EXPECT_EQ(rowsOf(db, "ReceivedDataGrouped"), "1/1 4 S, 2/3 1 NT, 3/5 PASS");
    // ID is 1 in each of the three rows here, not the ID of a ReceivedData row.
    EXPECT_EQ(db.lookup(R"(SELECT group_concat("ID") FROM "ReceivedDataCount")").toText(), "1,1,1");

    Recordset rounds = db.openForwardOnly("ResultCountRound");
    QStringList columns;
    for (int i = 0; i < rounds.fieldCount(); ++i)
        columns.append(rounds.fieldName(i));
    // Four heading columns, then one for each round that has a current result. The movement has
    // three rounds, but nothing was entered for round 3, so it gets no column.
    EXPECT_EQ(columns, QStringList({"ComputerID", "Letter", "Section", "Table", "1", "2"}));
    QStringList cells;
    for (; !rounds.eof(); rounds.moveNext()) {
        QStringList row;
        for (int i = 0; i < rounds.fieldCount(); ++i)
            row.append(rounds[i].toText());
        cells.append(row.join(' '));
    }
    // A round without results reads as empty text: table 1 ends in a blank for round 2, and table
    // 3 has two blanks in a row where round 1 would be.
    EXPECT_EQ(cells, QStringList({"1 A 1 1 1 ", "3 A 1 2 1 ", "0 A 1 3  1"}));

    Recordset boards = db.openForwardOnly("ResultCountBoard");
    // Board 2 has no column because its result is erased, so 4 headings and 3 boards make 7.
    EXPECT_EQ(boards.fieldCount(), 7); // ComputerID, Letter, Section, Table, boards 1, 3, 5
    EXPECT_EQ(boards.fieldName(6), "5");

    // A new result is counted at once; a new board is a new column.
    addResult(db, {1, 2, 1, 4, "3 C", "="});
    // Opening the query again is enough; it is not created anew. Board 4 joins 1, 3 and 5, giving
    // 4 + 4 columns.
    Recordset grown = db.openForwardOnly("ResultCountBoard");
    EXPECT_EQ(grown.fieldCount(), 8);
}

TEST_F(SavedQueries, QueriesWithTheirExactTextAreLeftAloneOthersAreReplaced) {
    Database& db = resultsSession();
    CreateResultCountQueries();
    // Renamed in another letter case but with its text unchanged, and texts that differ only
    // by case or by the final line end.
    const QString grouped = db.queryDef("ReceivedDataGrouped").sql;
    const QString count = db.queryDef("ReceivedDataCount").sql;
    const QString round = db.queryDef("DataCrossTabRound").sql;
    for (const char* name : {"ReceivedDataGrouped", "ReceivedDataCount", "DataCrossTabRound"})
        db.deleteQueryDef(name);
    db.createQueryDef({"receiveddatagrouped", grouped});
    db.createQueryDef({"receiveddatacount", count.chopped(2)}); // without CR LF
    db.createQueryDef({"datacrosstabround", round.toLower()});

    CreateResultCountQueries();
    // The spelling of the name shows what happened: a query left alone keeps its lower-case name,
    // a replaced one returns with the creator's capitals.
    const QStringList names = db.queryNames();
    EXPECT_TRUE(names.contains("receiveddatagrouped")); // untouched
    EXPECT_TRUE(names.contains("ReceivedDataCount"));   // replaced
    EXPECT_TRUE(names.contains("DataCrossTabRound"));
    EXPECT_EQ(db.queryDef("ReceivedDataCount").sql, count);
    EXPECT_EQ(db.queryDef("DataCrossTabRound").sql, round);
    EXPECT_TRUE(
        db.queryDef("DataCrossTabRound").sql.endsWith("PIVOT [ReceivedDataCount].Round;\r\n"));
    EXPECT_TRUE(QueryExists(db, "RESULTCOUNTBOARD"));
    // The start of an existing name is no match; only letter case is ignored.
    EXPECT_FALSE(QueryExists(db, "ResultCount"));

    DeleteQuery(db, "NoSuchQuery"); // ignored
    DeleteQuery(db, "resultcountboard");
    EXPECT_FALSE(QueryExists(db, "ResultCountBoard"));
}

TEST_F(SavedQueries, AViewAnotherProgramDroppedOrChangedIsMadeAgainAtTheOpen) {
    const struct {
        const char* query;
        const char* replacement; // none: the view is only dropped
    } cases[] = {
        {"LastEntryID", nullptr},
        {"LastEntryID", R"(CREATE VIEW "LastEntryID" AS SELECT "ID" FROM "ReceivedData")"},
        {"ReceivedDataGrouped", nullptr},
        {"ReceivedDataGrouped", R"(CREATE VIEW "ReceivedDataGrouped" AS SELECT 1 AS "ID")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.query, c.replacement).toStdString());
        // Every case starts from a fresh session, so damage from one case cannot hide in the next.
        Database& db = resultsSession();
        CreateResultCountQueries();
        {
            // The change comes through a second connection, behind the back of the one that made
            // the views. The block ends its life before the queries are made again.
            Database other = Database::open(db.name());
            other.execute(QStringLiteral("DROP VIEW %1").arg(jet::quoted(c.query)));
            if (c.replacement)
                other.execute(c.replacement);
        }
        CreateResultCountQueries();
        CreateScoreUploadQueries();
        EXPECT_EQ(rowsOf(db, "ReceivedDataGrouped"), "1/1 4 S, 2/3 1 NT, 3/5 PASS");
        EXPECT_EQ(rowsOf(db, "ScoreUpload"), "1/1 4 S, 2/3 1 NT, 3/5 PASS");
        EXPECT_EQ(db.openForwardOnly("ResultCountRound").fieldCount(), 6);
        // The name is needed after the close, and the close must come first because Windows does
        // not delete a file that is still open.
        const QString file = db.name();
        db.close();
        QFile::remove(file);
    }
}

TEST_F(SavedQueries, ACreationThatFailsReachesTheCaller) {
    Database& db = useSession(SessionBuilder().mitchell(3));
    // ScoreUpload filters on Tables.ComputerID, so without that table it cannot be created.
    db.deleteTable("Tables");
    EXPECT_THROW(CreateScoreUploadQueries(), TmError);
}
