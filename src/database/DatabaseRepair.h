#pragma once

#include "platform/db/Database.h"

#include <QString>

namespace tally {

// What RepairDatabase gives back besides an error number.
inline constexpr long RepairDeclined = 0;
inline constexpr long RepairSucceeded = -1;

// The backup file of a repair: "dbbk.tsd" in the folder of the file being repaired.
QString RepairBackupPath(const QString& file);

// Compacts and repairs a database file through the backup file beside it, keeping a step log
// that it shows at the end and writing the outcome to the program log. A backup file left by an
// earlier repair is deleted first (a repair stops when it cannot be); the file is compacted into
// the backup file, which then takes the file's name in one atomic rename. The file itself is
// never written to nor deleted: when any step fails it is there as it was, and the step log
// says so. The repair is refused while another process has the file open.
//   notOpen: the file is not the open session database (a damaged file being opened, the
//            player lookup database); false for the open session database, which is closed
//            before and opened again after the repair.
//   quiet:   no confirmation and no step log on screen.
// Returns RepairDeclined when the user said No or the old backup file could not be deleted,
// RepairSucceeded when the compacted file has taken the file's place, else the number of the
// error that stopped the close or the repair.
long RepairDatabase(bool notOpen, const QString& path, bool quiet);
// The same, with the rename that puts the compacted copy in the file's place given; an empty one
// is the database layer's own, which alone may rename over the file it holds.
long RepairDatabase(bool notOpen, const QString& path, bool quiet,
                    const db::Database::FileRename& rename);

} // namespace tally
