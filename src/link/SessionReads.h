#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <map>

namespace tally {

// What the link reads of the session database for itself: the sections with their codes on the
// radio link and the tables this computer serves.

struct SectionInfo {
    QString letter;      // upper case
    int sectionCode = 0; // the section's number on the radio link
    int missingPair = 0;
};
// Every row of `Section` by its ID.
std::map<int, SectionInfo> ReadSections(db::Database& session);

// True when the table exists with every one of these fields.
bool HasFields(db::Database& session, const QString& table, const QStringList& fields);

// A condition with its parameters.
struct SqlCondition {
    QString sql;
    db::Params params;
};
// The tables this computer serves, as a condition on the `Tables` row named `alias`: every
// table with a ComputerID of 0 or more in program mode 0, else those whose ComputerID is this
// computer's client number.
SqlCondition ServedTablesCondition(const QString& alias);

} // namespace tally
