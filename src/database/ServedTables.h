#pragma once

#include "platform/db/Value.h"

#include <QString>

namespace tally {

// Which rows of `Tables` this computer works on, as conditions of a query. In program mode 0
// one computer serves every table; in the network mode each serves the tables whose
// `ComputerID` is its client number.

// A condition with the values it binds; an empty `sql` is no condition.
struct SqlCondition {
    QString sql;
    db::Params params;
};

// `column = ?` bound with this computer's client number: the tables assigned to it, whatever
// the program mode.
SqlCondition AssignedTablesCondition(const QString& column);
// The tables this computer serves: every table whose `column` is 0 or more in program mode 0,
// else the tables assigned to it.
SqlCondition ServedTablesCondition(const QString& column);
// The same where program mode 0 needs no condition at all: empty there, else the tables
// assigned to this computer.
SqlCondition OwnTablesCondition(const QString& column);

// Whether a table of that `ComputerID` is this computer's, as `ServedTablesCondition` counts
// it: in program mode 0 every table (the field is left at 0 there, or still names the computer
// of an earlier network-mode run or a replaced laptop), else the one assigned to it.
bool IsThisComputersTable(int computerId);

// " <keyword> <condition>" to append to a query, the condition's values appended to `params`;
// the empty text for an empty condition.
QString ConditionClause(const QString& keyword, const SqlCondition& condition, db::Params& params);

} // namespace tally
