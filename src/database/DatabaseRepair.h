#pragma once

#include <QString>

namespace tally {

// What RepairDatabase gives back besides an error number.
inline constexpr long RepairDeclined = 0;
inline constexpr long RepairSucceeded = -1;

// Compacts and repairs a database file in place, keeping a step log that it shows at the end
// and writing the outcome to the program log. The file is compacted into a temporary file
// beside it, which takes the file's name in one atomic rename only when the compaction has
// succeeded; the file is never deleted first and no backup file is touched. The repair is
// refused while another process has the file open.
//   notOpen: the file is not the open session database (a damaged file being opened, the
//            player lookup database); false for the open session database, which is closed
//            before and opened again after the repair.
//   quiet:   no confirmation and no step log on screen.
// Returns RepairDeclined when the user said No, RepairSucceeded when the compacted file has
// taken the file's place, else the number of the error that stopped the close or the repair.
long RepairDatabase(bool notOpen, const QString& path, bool quiet);

} // namespace tally
