#pragma once

#include <QString>

namespace tally {

// What the administration's windows share.

// One line of an action's report for a database error that ended the action, also written to
// the error log under `where`.
QString ReportDatabaseError(const QString& where, long number, const QString& description);

} // namespace tally
