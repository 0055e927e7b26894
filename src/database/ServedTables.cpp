/*
 * Builds query conditions with `?` placeholders that pick this computer's rows. Program mode and
 * client number are read at each call, so a condition kept across a change of either is stale.
 */
#include "database/ServedTables.h"

#include "common/Settings.h"
#include "database/SessionHandle.h"

namespace tally {

SqlCondition AssignedTablesCondition(const QString& column) {
    return {column + QStringLiteral(" = ?"), {OpenSession.ThisClientID}};
}

SqlCondition ServedTablesCondition(const QString& column) {
    if (GetProgramMode() == 0)
        return {column + QStringLiteral(" >= 0"), {}};
    return AssignedTablesCondition(column);
}

SqlCondition OwnTablesCondition(const QString& column) {
    if (GetProgramMode() == 0)
        return {};
    return AssignedTablesCondition(column);
}

bool IsThisComputersTable(int computerId) {
    // Must agree with ServedTablesCondition: in mode 0 a ComputerID of -1 is refused, 0 and 3
    // pass.
    if (GetProgramMode() == 0)
        return computerId >= 0;
    return computerId == OpenSession.ThisClientID;
}

QString ConditionClause(const QString& keyword, const SqlCondition& condition, db::Params& params) {
    if (condition.sql.isEmpty())
        return {};
    // Values bind by position, so clauses must join the query in the order of these calls.
    params << condition.params;
    return QLatin1Char(' ') + keyword + QLatin1Char(' ') + condition.sql;
}

} // namespace tally
