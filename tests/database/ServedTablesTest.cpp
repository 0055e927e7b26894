/*
 * Runs the conditions that limit a query to certain tables against six tables with known computer
 * numbers, and checks the SQL text and values they produce. Each test sets the program mode and
 * the client number before it asks for a condition. ConditionClause then returns the text with
 * placeholders and appends the matching values to the caller's parameters, so text and parameters
 * must go to the database together.
 */
#include "database/ServedTables.h"

#include "SessionDatabaseFixture.h"
#include "platform/SettingsStore.h"

namespace tally {
namespace {

using tmtest::SessionBuilder;

class ServedTables : public tmtest::SessionDatabaseTest {
protected:
    // Six tables of section A, assigned to no computer (0), to computers 1 and 3, and one
    // with a negative number, as a damaged or hand-edited file may hold.
    void SetUp() override {
        tmtest::SessionDatabaseTest::SetUp();
        db::Database& db = useSession(SessionBuilder().mitchell(6));
        const int computers[] = {0, 1, 1, 3, -1, 0};
        // Tables count from 1 and the array from 0: table 4 gets computer 3, table 5 gets -1.
        for (int table = 1; table <= 6; ++table)
            db.execute(R"(UPDATE "Tables" SET "ComputerID"=? WHERE "Table"=?)",
                       {computers[table - 1], table});
    }

    // The tables the condition keeps, in table order, e.g. "2,3".
    static QString tablesOf(const SqlCondition& condition) {
        db::Params params;
        // The clause fills params while the text is built, so this must come before the open. The
        // alias t has to match the one in the column name the tests pass.
        const QString sql = QStringLiteral(R"(SELECT "Table" FROM "Tables" t)") +
                            ConditionClause(QStringLiteral("WHERE"), condition, params) +
                            QStringLiteral(R"( ORDER BY "Table")");
        QStringList tables;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
        for (; !rows.eof(); rows.moveNext())
            tables << rows[0].toText();
        return tables.join(u',');
    }
};

TEST_F(ServedTables, EachConditionKeepsTheTablesOfTheProgramModeAndClient) {
    const QString column = QStringLiteral(R"(t."ComputerID")");
    // Mode 0 sets the three apart: assigned matches client 1 exactly, served drops only table 5
    // with its -1, and own keeps even that one. In mode 1 all three match the client's number.
    const struct {
        const char* mode;
        int16_t client;
        const char *assigned, *served, *own;
    } cases[] = {
        {"0", 1, "2,3", "1,2,3,4,6", "1,2,3,4,5,6"},
        {"1", 1, "2,3", "2,3", "2,3"},
        {"1", 3, "4", "4", "4"},
        {"1", 0, "1,6", "1,6", "1,6"}, // a computer not registered yet
    };
    for (const auto& c : cases) {
        SettingsStore::save("WTCP", "Settings", "Programmode", c.mode);
        OpenSession.ThisClientID = c.client;
        EXPECT_EQ(tablesOf(AssignedTablesCondition(column)), c.assigned) << c.mode << c.client;
        EXPECT_EQ(tablesOf(ServedTablesCondition(column)), c.served) << c.mode << c.client;
        EXPECT_EQ(tablesOf(OwnTablesCondition(column)), c.own) << c.mode << c.client;
    }
}

TEST_F(ServedTables, ClauseAppendsItsValuesAfterTheQuerysOwn) {
    SettingsStore::save("WTCP", "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 3;
    db::Params params{QVariant(7)};
    EXPECT_EQ(ConditionClause(QStringLiteral("AND"), AssignedTablesCondition("c"), params),
              QStringLiteral(" AND c = ?"));
    // Placeholders are filled by position, so 3 must follow the 7 that belongs to an earlier part
    // of the query.
    EXPECT_EQ(params, (db::Params{7, 3}));

    SettingsStore::save("WTCP", "Settings", "Programmode", "0");
    // Without a condition the keyword goes too; a lone AND would break the SQL. The parameters
    // stay as they were.
    EXPECT_EQ(ConditionClause(QStringLiteral("AND"), OwnTablesCondition("c"), params), QString());
    EXPECT_EQ(params, (db::Params{7, 3}));
}

} // namespace
} // namespace tally
