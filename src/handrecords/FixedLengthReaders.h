#pragma once

// Readers of deal files with fixed-length records: DUP (156 bytes, hands with suit markers and
// a board number), BRI (128 bytes, card numbers) and DGE (128 bytes, hands with suit markers).
// Each stores the whole file as the section's deals in one transaction, or nothing.

#include <QString>

namespace tally {

// A failure raises the error, naming the file and the record, after the import was undone.
bool ImportDUPFile(int section, const QString& path);
// A failure shows one error box naming the file and the record and gives false.
bool ImportBRIFile(int section, const QString& path);
bool ImportDGEFile(int section, const QString& path);

} // namespace tally
