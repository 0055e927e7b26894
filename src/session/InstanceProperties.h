#pragma once

#include "platform/db/Database.h"

#include <QString>

namespace tally {

// The name of a session-database property of this computer and instance of the program: the
// stem, the client number, and ".PA" for the concurrent instance ("ReadPassPending.3.PA").
QString InstancePropertyName(const QString& stem);

// Writes the memo property `name`: set when the file has it, added when it has not and `value` is
// not empty. Inside the caller's transaction, if any.
void WriteMemoProperty(db::Database& database, const QString& name, const QString& value);

} // namespace tally
